#include "shell/TasksScreen.h"

#include "data/Data1.h"
#include "data/RowSet.h"
#include "ui/DataGrid.h"
#include "ui/RecordCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

TF_Ajouter_Modifier_TACHE::TF_Ajouter_Modifier_TACHE(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_TACHE"));
    name_ = addField(QStringLiteral("Tache : "), QStringLiteral("TACHE"), new QLineEdit);
    setFixedWidth(360);
}

TF_Tache::TF_Tache(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("F_Tache"));
    setWindowTitle(QStringLiteral("LES TACHES"));

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("TACHE"));
    grid_->setColumns({{.field = QStringLiteral("TACHE"), .caption = QStringLiteral("TACHE"),
                        .footer = Footer::Count}});
    grid_->setKey({QStringLiteral("TACHE")});

    commands_ = new RecordCommands(grid_, QStringLiteral("TACHE"), this);
    commands_->setCaptions(QStringLiteral("Ajouter TACHE"), QStringLiteral("Modifier TACHE"));
    commands_->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_TACHE(r, p); });
    commands_->setKeepOnlyIf([](const Record& r) {
        return !r.value(QStringLiteral("TACHE")).toString().trimmed().isEmpty();
    });
    commands_->setReread([this] { readTasks(); });

    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("TACHES"), this);
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    top->addWidget(title);
    top->addStretch(1);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify, RecordCommands::Command::Delete})
        top->addWidget(commands_->makeButton(c, this));
    search_ = commands_->makeSearchBox(this);
    top->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    resize(460, 520);

    readTasks();
}

void TF_Tache::readTasks() {
    grid_->setRows(RowSet::fetch(data_.C1(), QStringLiteral("SELECT TACHE FROM TACHE ORDER BY TACHE")));
}

} // namespace dalu
