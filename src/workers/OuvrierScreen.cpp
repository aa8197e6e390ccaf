/*
 * Shows the workers on the left and, for the current one, his documents and opening balances on
 * the right. A change of row runs workerChanged(), which reads the balances if they are another
 * worker's and lists the documents again; edits go through two RecordCommands objects, whose
 * callbacks hold the rules and read the grid again. soldesRead_ and soldesOf_ record whose
 * balances the grid holds. Documents are files in a folder per worker, kept under the server
 * post's share when one can be resolved.
 */
#include "workers/OuvrierScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "maintenance/OpenFile.h"
#include "maintenance/OpeningBalanceScreen.h"
#include "platform/AppSettings.h"
#include "platform/NetworkPath.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/EnterAsTab.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/ToolButton.h"
#include "ui/Modal.h"
#include "ui/RecordCommands.h"
#include "workers/OuvrierEditors.h"
#include "workers/WorkerDocuments.h"
#include "workers/WorkerQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
using columns::hidden;
const QString kOuvrier = QStringLiteral("OUVRIER");
const QString kSolde = QStringLiteral("OUVRIER_SOLDE_INITIAL");

} // namespace

TF_OUVRIER::TF_OUVRIER(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_OUVRIER"));
    setWindowTitle(QStringLiteral("OUVRIERS"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    workers_ = new DataGrid(this);
    documents_ = new DataGrid(this);
    soldes_ = new DataGrid(this);
    // These come before the layout, which takes up the command objects and document buttons they
    // create.
    setupWorkers();
    setupSoldes();
    setupDocuments();

    // ---- layout: the workers on the left, documents and balances at the right
    auto* left = new QWidget(this);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    QList<QWidget*> workerTools;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        workerTools << workerCmd_->makeButton(c, this);
    search_ = workerCmd_->makeSearchBox(this);
    search_->setMinimumWidth(280);
    workerTools << nullptr << search_;
    lv->addWidget(makeTitlePanel(this, QStringLiteral("OUVRIERS"), workerTools, 170));
    lv->addWidget(workers_, 1);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->setChildrenCollapsible(false);
    auto* docs = new QWidget(right);
    auto* dv = new QVBoxLayout(docs);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(2);
    dv->addWidget(makeTitlePanel(this, QStringLiteral("DOCUMENTS"), {addDoc_, removeDoc_}, 170));
    dv->addWidget(documents_, 1);
    auto* bal = new QWidget(right);
    auto* bv = new QVBoxLayout(bal);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(2);
    QList<QWidget*> soldeTools;
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        soldeTools << soldeCmd_->makeButton(c, this);
    // readWorkers() alone would not do after an import: when the current worker stays the same,
    // workerChanged() keeps his balances as they are, so they are read again explicitly.
    soldeTools << openingBalanceImportButton(this, data_, openingbalance::workers(), [this] {
        readWorkers();
        readSoldes();
    });
    bv->addWidget(makeTitlePanel(this, QStringLiteral("SOLDE INITIAL"), soldeTools, 170));
    bv->addWidget(soldes_, 1);
    right->addWidget(docs);
    right->addWidget(bal);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(left);
    split->addWidget(right);
    // Extra width is shared 3 to 2: of 500 pixels gained, the workers get 300.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(1200, 760);
    for (DataGrid* g : {workers_, documents_, soldes_})
        g->view()->horizontalHeader()->setStretchLastSection(true);

    EnterAsTab::install(this);
    connect(workers_, &DataGrid::currentRowChanged, this, [this](int) { workerChanged(); });

    readWorkers();
    // readWorkers() has already run workerChanged(); soldesRead_ is still false only if reading
    // the balances failed, and they get one more try.
    if (!soldesRead_) workerChanged();
}

TF_OUVRIER::~TF_OUVRIER() = default;

// ---------------------------------------------------------------- workers

void TF_OUVRIER::setupWorkers() {
    workers_->setObjectName(QStringLiteral("G_OUVRIER"));
    workers_->setColumns({
        {.field = kOuvrier,
         .caption = QStringLiteral("OUVRIER"),
         .width = 230,
         .footer = Footer::Count},
        {.field = QStringLiteral("TYPE1"), .caption = QStringLiteral("TYPE"), .width = 120},
        {.field = QStringLiteral("ADRESSE"), .caption = QStringLiteral("ADRESSE"), .width = 200},
        {.field = QStringLiteral("MOBILE1"), .caption = QStringLiteral("MOBILE 1"), .width = 110},
        {.field = QStringLiteral("MOBILE2"), .caption = QStringLiteral("MOBILE 2"), .width = 110},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 200},
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    workers_->setKey({kOuvrier});

    workerCmd_ = new RecordCommands(workers_, kOuvrier, this);
    workerCmd_->setCaptions(QStringLiteral("Ajouter OUVRIER"), QStringLiteral("Modifier OUVRIER"));
    // A new record has no stored name to look up, so only an existing one costs a query. It asks
    // about the original name, since that is the one other rows carry, whatever the record holds
    // now.
    workerCmd_->setEditor([this](Record& r, QWidget* p) {
        bool locked = false;
        if (!r.isInsert()) {
            try {
                locked = workers::ouvrierUsed(data_.C1(), r.original(kOuvrier).toString());
            } catch (const DbError&) {
                locked = true; // unknown is not "unused"; the database refuses anyway
            }
        }
        return new TF_Ajouter_Modifier_OUVRIER(r, locked, p);
    });
    // A new name is kept without the blanks around it (it names a folder too).
    workerCmd_->setBeforePost([](Record& r) {
        // Modified records pass as they are; a new " ABC " is posted as "ABC".
        if (r.isInsert()) r.setValue(kOuvrier, r.value(kOuvrier).toString().trimmed());
    });
    workerCmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(kOuvrier).toString().trimmed().isEmpty(); });
    // A worker named by any row stays: the work log, the payments and the
    // opening balances all count (the database refuses it too).
    workerCmd_->addDeleteRefusal(
        [this] { return workers::ouvrierUsed(data_.C1(), currentWorker()); },
        QStringLiteral("OUVRIER Utulisé."));
    workerCmd_->setReread([this] { readWorkers(); });
}

QString TF_OUVRIER::currentWorker() const {
    return workers_->currentSourceRow() < 0 ? QString()
                                            : workers_->currentValue(kOuvrier).toString();
}

// After a DbError the grid keeps its former rows, and workerChanged() still runs so that the right
// side follows whatever row is current.
void TF_OUVRIER::readWorkers() {
    try {
        workers_->setRows(workers::ouvriers(data_.C1()));
    } catch (const DbError& e) {
        reportError(e.text());
    }
    // The same worker may have new values: his documents and balances again.
    workerChanged();
}

// Balances are read only for a different worker or when none were ever read; whoever changes those
// of the current worker calls readSoldes() as well. Documents are listed every time, since files
// can change without the grid knowing.
void TF_OUVRIER::workerChanged() {
    // A null variant stands for no worker, so it differs from a worker with an empty name.
    const QVariant w = workers_->currentSourceRow() < 0 ? QVariant() : QVariant(currentWorker());
    if (!soldesRead_ || soldesOf_ != w) readSoldes();
    readDocuments();
}

// ---------------------------------------------------------------- opening balances

void TF_OUVRIER::setupSoldes() {
    soldes_->setObjectName(QStringLiteral("G_OUVRIER_SOLDE_INITIAL"));
    soldes_->setColumns({
        {.field = QStringLiteral("PROJET"),
         .caption = QStringLiteral("PROJET"),
         .width = 190,
         .footer = Footer::Count},
        {.field = QStringLiteral("SOLDE_INITIAL"),
         .caption = QStringLiteral("SOLDE INITIAL"),
         .kind = ColumnKind::Money,
         .footer = Footer::Sum},
        hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    // NUM_PROJET is no column here: the grid shows PROJET, while the number comes with the rows
    // and identifies them.
    soldes_->setKey({kOuvrier, QStringLiteral("NUM_PROJET")});

    soldeCmd_ = new RecordCommands(soldes_, kSolde, this);
    soldeCmd_->setCaptions(QStringLiteral("Ajouter Solde Initial"),
                           QStringLiteral("Modifier Solde Initial"));
    soldeCmd_->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL(r, data_.C1(), p);
    });
    // An opening balance belongs to the worker shown.
    soldeCmd_->setAddGuard([this] { return workers_->currentSourceRow() >= 0; });
    // Needs a current worker, which the add guard checks: without one, currentWorker() would put
    // an empty name in the record.
    soldeCmd_->setDefaults([this](Record& r) {
        r.setValue(kOuvrier, currentWorker());
        r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
    });
    // A cleared amount is posted as 0.0 instead of null.
    soldeCmd_->setBeforePost([](Record& r) {
        if (r.value(QStringLiteral("SOLDE_INITIAL")).isNull())
            r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
    });
    // The project decides whether a balance is kept; an amount of 0 is valid.
    soldeCmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(QStringLiteral("NUM_PROJET")).isNull(); });
    soldeCmd_->setDeleteName(
        [this] { return soldes_->currentValue(QStringLiteral("PROJET")).toString(); });
    soldeCmd_->setReread([this] { readSoldes(); });
}

void TF_OUVRIER::readSoldes() {
    // Same form as in workerChanged(), which compares it with soldesOf_: keep the two expressions
    // alike.
    const QVariant w = workers_->currentSourceRow() < 0 ? QVariant() : QVariant(currentWorker());
    try {
        soldes_->setRows(workers::soldesInitiaux(data_.C1(), w));
        // Set only after the read worked. If A's balances are shown and reading B's fails,
        // soldesOf_ stays at A: the next workerChanged() on B tries again, and going back to A
        // needs no query.
        soldesOf_ = w;
        soldesRead_ = true;
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- documents

void TF_OUVRIER::setupDocuments() {
    documents_->setObjectName(QStringLiteral("G_Fichier"));
    documents_->setColumns({
        {.field = QStringLiteral("Fichier"),
         .caption = QStringLiteral("Fichier"),
         .width = 300,
         .footer = Footer::Count},
        {.field = QStringLiteral("Date1"),
         .caption = QStringLiteral("Date"),
         .kind = ColumnKind::Date,
         .visible = false},
    });
    // The file name alone is the key; addDocument() relies on it to select the new row.
    documents_->setKey({QStringLiteral("Fichier")});
    documents_->setHeaderVisible(false);
    documents_->setGroupBy(QStringLiteral("Date1"));
    documents_->setSortingEnabled(false);
    connect(documents_, &DataGrid::rowActivated, this, [this](int) { openDocument(); });

    addDoc_ = iconButton(this, QStringLiteral("B_Ajoutter_DOCUMENT"), QStringLiteral("Ajouter"),
                         Icons::add());
    removeDoc_ = iconButton(this, QStringLiteral("B_Suppriner_DOCUMENT"),
                            QStringLiteral("Supprimé"), Icons::remove());
    connect(addDoc_, &QToolButton::clicked, this, [this] { addDocument(); });
    connect(removeDoc_, &QToolButton::clicked, this, [this] { removeDocument(); });
}

QString TF_OUVRIER::programFolder() const {
    return data_.DIR_DALU_FB.isEmpty() ? QCoreApplication::applicationDirPath() : data_.DIR_DALU_FB;
}

QString TF_OUVRIER::documentsRoot() const {
    // The server post's DOC_OUVRIER: its own folder there, its share here.
    if (!data_.SERVEUR_DALU_FB.trimmed().isEmpty()) {
        // of() combines the server name, the program folder and DOC_OUVRIER; resolve() turns that
        // into a path for this post. An empty result falls through to the local folder, as does a
        // blank server name.
        const QString shared = NetworkPath::resolve(
            NetworkPath::of(data_.SERVEUR_DALU_FB, programFolder(), QStringLiteral("DOC_OUVRIER")),
            programFolder());
        if (!shared.isEmpty()) return shared;
    }
    return workerDocs::root(programFolder());
}

// Returns an empty string when no worker is current, with `why` cleared; otherwise the answer and
// the reason are left to folderOf(), whose text addDocument() shows. `why` may be null when the
// caller wants no reason.
QString TF_OUVRIER::documentsFolder(QString* why) const {
    const QString w = currentWorker();
    if (w.isEmpty()) {
        if (why) why->clear();
        return {};
    }
    return workerDocs::folderOf(documentsRoot(), w, why);
}

void TF_OUVRIER::importLocalDocuments() {
    // A client post's own DOC_OUVRIER, from an earlier version: what this
    // user may read goes to the server post's once (per user: each kept
    // his own, private).
    if (importTried_) return;
    // Set before the checks: readDocuments() runs at every change of worker, and one attempt per
    // screen is enough, even when it fails or finds nothing to do.
    importTried_ = true;
    const QString docsRoot = documentsRoot();
    const QString local = workerDocs::root(programFolder());
    // Nothing to do when both roots are one folder; cleanPath() makes "DATA//DOC" and "DATA/DOC"
    // compare equal. A missing folder on either side also ends here, without the setting being
    // written, so a later opening of the screen checks again.
    if (QDir::cleanPath(docsRoot) == QDir::cleanPath(local) || !QDir(local).exists() ||
        !QDir(docsRoot).exists() ||
        AppSettings::value(QStringLiteral("DocumentsImported"), QString()) == QLatin1String("1"))
        return;
    QString error;
    const int copied = workerDocs::importInto(local, docsRoot, &error);
    if (!error.isEmpty()) {
        Messages::warn(QStringLiteral("Documents des ouvriers de ce poste non copiés sur le "
                                      "serveur :\n") +
                       error);
        return; // tried again next time
    }
    // Written even when nothing was copied, so the next opening skips the import; an error returns
    // above, before this line.
    AppSettings::setValue(QStringLiteral("DocumentsImported"), QStringLiteral("1"));
    if (copied > 0)
        Messages::info(QStringLiteral("%1 document(s) des ouvriers de ce poste copié(s) sur le "
                                      "poste serveur (%2).")
                           .arg(copied)
                           .arg(docsRoot));
}

void TF_OUVRIER::readDocuments() {
    // Comes first so that files just copied appear in the list below.
    importLocalDocuments();
    documents_->setRows(workerDocs::list(documentsFolder()));
}

bool TF_OUVRIER::addDocument() {
    if (currentWorker().isEmpty()) return false;
    QString why;
    const QString folder = documentsFolder(&why);
    // Checked before the file dialog opens, so the user does not pick a file that has nowhere to
    // go.
    if (folder.isEmpty()) {
        Messages::warn(why + QStringLiteral("\nSes documents ne peuvent pas être classés."));
        return false;
    }
    const QString file =
        FileDialogs::openFileName(this, QStringLiteral("Ajouter un document"), QString(),
                                  QStringLiteral("Tous les fichiers (*)"));
    if (file.isEmpty()) return false;
    QString error;
    const workerDocs::AddResult result = workerDocs::add(folder, file, &error);
    // Must come before the switch: setCurrentKey() needs the new row in the grid. It runs for
    // refusals too, so the list is current when the message shows.
    readDocuments();
    switch (result) {
    case workerDocs::AddResult::Added:
        documents_->setCurrentKey({QFileInfo(file).fileName()});
        return true;
    case workerDocs::AddResult::Exists:
        Messages::warn(QStringLiteral("Un document nommé « %1 » existe déjà pour cet ouvrier : il "
                                      "n'a pas été remplacé.")
                           .arg(QFileInfo(file).fileName()));
        return false;
    case workerDocs::AddResult::Failed:
        Messages::error(error);
        return false;
    }
    return false;
}

bool TF_OUVRIER::removeDocument() {
    const int row = documents_->currentSourceRow();
    if (row < 0) return false;
    // Name and folder are taken from the row before the question is asked, so what gets deleted is
    // what the user saw named, whatever the grid does meanwhile. DIR1 comes with the rows, not as
    // a column.
    const QString name = documents_->value(row, QStringLiteral("Fichier")).toString();
    const QString folder = documents_->value(row, QStringLiteral("DIR1")).toString();
    if (!Messages::confirmTwice(name)) return false;
    QString error;
    const bool done = workerDocs::remove(folder, name, &error);
    if (!done) Messages::error(error);
    // Done after a failure as well, so a file that vanished meanwhile leaves the list.
    readDocuments();
    return done;
}

bool TF_OUVRIER::openDocument() {
    const int row = documents_->currentSourceRow();
    if (row < 0) return false;
    const QString path = documents_->value(row, QStringLiteral("All_Dir")).toString();
    if (openWithDesktop(path)) return true;
    Messages::warn(QStringLiteral("Le document %1 ne peut pas être ouvert.").arg(path));
    return false;
}

// Data1 is looked up at the moment the screen is opened; without an instance no dialog is made and
// the caller gets null.
void registerOuvrierScreen() {
    ScreenRegistry::add(QStringLiteral("B_OUVRIER"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_OUVRIER(*data, parent) : nullptr;
    });
}

} // namespace dalu
