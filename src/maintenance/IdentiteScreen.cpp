/*
 * Lets the user edit the first row of IDENTITE in a modal dialog. showStored() copies the row held
 * by data_ into stored_, the boxes and logoBytes_; an edit made by the user then goes through
 * changed(), which sets modified_ and enables OK. save() writes the 17 text columns, the capital
 * and the logo in one statement, then has data_ read the row again. While modified_ is set, a
 * change announced by data_ does not refill the boxes, so typed text is kept. The logo is held as
 * encoded picture bytes and decoded only to be checked, shown or converted.
 */
#include "maintenance/IdentiteScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "shell/ScreenRegistry.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
// Columns written by the screen, in the order of the statements below.
const QStringList kTextColumns = {
    "ENTREPRISE", "ENTREPRISE_AR", "ACTIVITE", "ADRESSE", "TEL1",
    "TEL2",       "MOBILE1",       "MOBILE2",  "FAX",     "EMAIL",
    "SITE_WEB",   "N_RC",          "NIF",      "NIS",     "ARTICLE_A_IMPOSITION",
    "COMPTE",     "N_COMPTE"};

// A null that still carries the string type, so that a text parameter is bound as a typed NULL.
QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}
} // namespace

TF_IDENTITE::TF_IDENTITE(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("F_IDENTITE"));
    setWindowTitle(QStringLiteral("IDENTITE"));
    setModal(true);

    // The column name serves as object name and as key in boxes_. Each name in kTextColumns needs
    // a box made here: showStored() and textValue() use boxes_[column] without testing the
    // pointer.
    auto makeBox = [this](const QString& column, int maxLength, bool centred) {
        auto* e = new QLineEdit(this);
        e->setObjectName(column);
        e->setMaxLength(maxLength);
        if (centred) e->setAlignment(Qt::AlignCenter);
        // textEdited is emitted for typing but not for setText(), so filling a box from the row
        // does not count as a change.
        connect(e, &QLineEdit::textEdited, this, &TF_IDENTITE::changed);
        boxes_.insert(column, e);
        return e;
    };
    // Takes two grid columns, the label in `col` and the box in col + 1. The second pair of a row
    // therefore passes 2 and fills columns 2 and 3.
    auto addRow = [](QGridLayout* g, int row, const QString& label, QWidget* box, int col = 0) {
        g->addWidget(new QLabel(label), row, col, Qt::AlignRight);
        g->addWidget(box, row, col + 1);
    };

    // " Entreprise : "
    auto* company = new QGroupBox(QStringLiteral(" Entreprise : "), this);
    auto* cg = new QGridLayout(company);
    addRow(cg, 0, QStringLiteral("Dénomination :"), makeBox("ENTREPRISE", 255, true));
    // The Arabic row is mirrored: the box stays in column 1 under the French name and its label
    // stands to the right, in column 2, which is why addRow is not used.
    auto* arabic = makeBox("ENTREPRISE_AR", 255, true);
    arabic->setLayoutDirection(Qt::RightToLeft);
    auto* arabicLabel = new QLabel(QStringLiteral(" : المؤسسة"));
    arabicLabel->setLayoutDirection(Qt::RightToLeft);
    arabicLabel->setTextFormat(Qt::PlainText);
    cg->addWidget(arabic, 1, 1);
    cg->addWidget(arabicLabel, 1, 2, Qt::AlignLeft);
    addRow(cg, 2, QStringLiteral("Activité :"), makeBox("ACTIVITE", 255, false));
    addRow(cg, 3, QStringLiteral("Adresse :"), makeBox("ADRESSE", 255, false));
    logo_ = new QLabel(company);
    logo_->setObjectName(QStringLiteral("LOGO"));
    logo_->setFixedSize(110, 110);
    logo_->setFrameShape(QFrame::Box);
    logo_->setAlignment(Qt::AlignCenter); // the picture fits the box, in its proportions
    // With this policy a right click lists the actions attached to the label, so addAction() on
    // logo_ is all it takes to build the menu.
    logo_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto addAction = [this](const QString& text, void (TF_IDENTITE::*slot)()) {
        auto* a = new QAction(text, logo_);
        connect(a, &QAction::triggered, this, slot);
        logo_->addAction(a);
    };
    addAction(QStringLiteral("Charger..."), &TF_IDENTITE::loadLogo);
    addAction(QStringLiteral("Coller"), &TF_IDENTITE::pasteLogo);
    addAction(QStringLiteral("Enregistrer sous..."), &TF_IDENTITE::saveLogo);
    addAction(QStringLiteral("Effacer"), &TF_IDENTITE::clearLogo);
    cg->addWidget(logo_, 0, 3, 4, 1, Qt::AlignCenter);
    cg->setColumnMinimumWidth(1, 320);

    // " Contact : "
    auto* contact = new QGroupBox(QStringLiteral(" Contact : "), this);
    auto* tg = new QGridLayout(contact);
    addRow(tg, 0, QStringLiteral("Tél 1 :"), makeBox("TEL1", 100, true));
    addRow(tg, 0, QStringLiteral("Tél 2 :"), makeBox("TEL2", 100, true), 2);
    addRow(tg, 1, QStringLiteral("Mobile 1 :"), makeBox("MOBILE1", 100, true));
    addRow(tg, 1, QStringLiteral("Mobile 2 :"), makeBox("MOBILE2", 100, true), 2);
    addRow(tg, 2, QStringLiteral("Fax :"), makeBox("FAX", 100, true));
    addRow(tg, 2, QStringLiteral("E-Mail :"), makeBox("EMAIL", 100, true), 2);
    auto* web = makeBox("SITE_WEB", 100, false);
    tg->addWidget(new QLabel(QStringLiteral("Site Web :")), 3, 0, Qt::AlignRight);
    // Spans columns 1 to 3, to end level with the second box of the rows above.
    tg->addWidget(web, 3, 1, 1, 3);

    // " Info Fiscal : "
    auto* fiscal = new QGroupBox(QStringLiteral(" Info Fiscal : "), this);
    auto* fg = new QGridLayout(fiscal);
    addRow(fg, 0, QStringLiteral("RC :"), makeBox("N_RC", 50, false));
    addRow(fg, 0, QStringLiteral("NIF :"), makeBox("NIF", 50, false), 2);
    addRow(fg, 1, QStringLiteral("NIS :"), makeBox("NIS", 50, false));
    addRow(fg, 1, QStringLiteral("AI :"), makeBox("ARTICLE_A_IMPOSITION", 50, false), 2);

    // " Compte : "
    auto* account = new QGroupBox(QStringLiteral(" Compte : "), this);
    auto* ag = new QGridLayout(account);
    addRow(ag, 0, QStringLiteral("Compte :"), makeBox("COMPTE", 100, false));
    addRow(ag, 0, QStringLiteral("N° :"), makeBox("N_COMPTE", 50, false), 2);
    capital_ = new MoneyEdit(this);
    capital_->setObjectName(QStringLiteral("CAPITAL"));
    connect(capital_, &QLineEdit::textEdited, this, &TF_IDENTITE::changed);
    addRow(ag, 1, QStringLiteral("Capital :"), capital_);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
    // would then press one of them.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &TF_IDENTITE::onOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(company);
    main->addWidget(contact);
    main->addWidget(fiscal);
    main->addWidget(account);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize); // fixed dialog border

    EnterAsTab::install(this);
    // The row is refilled only while nothing is being edited. With unsaved changes the signal is
    // ignored, and stored_ keeps the values the editing started from.
    connect(&data_, &Data1::identiteChanged, this, [this] {
        if (!modified_) showStored();
    });
    showStored();
}

// Resets the screen to the row held by data_ and drops unsaved changes. With an empty table
// stored_ stays empty, so the boxes are blank, the capital receives an invalid variant and there
// is no logo.
void TF_IDENTITE::showStored() {
    const RowSet& rows = data_.IDENTITE();
    stored_.clear();
    if (!rows.isEmpty())
        for (const QString& c : rows.columns())
            stored_.insert(c, rows.value(0, c));
    // Makes changed() do nothing while the fields are being filled; otherwise a signal raised by
    // the filling could mark the row as modified.
    loading_ = true;
    for (const QString& c : kTextColumns)
        boxes_[c]->setText(stored_.value(c).toString());
    capital_->setVariant(stored_.value(QStringLiteral("CAPITAL")));
    logoBytes_ = stored_.value(QStringLiteral("LOGO")).toByteArray();
    showLogo();
    loading_ = false;
    modified_ = false;
    ok_->setEnabled(false);
}

// Draws logoBytes_ in the box. Only the displayed copy is scaled: in a room of 108 by 108, a
// picture of 400 by 200 becomes 108 by 54, while the stored bytes keep their full size. No bytes,
// or bytes that do not decode, give a null pixmap, which empties the box.
void TF_IDENTITE::showLogo() {
    QPixmap pixmap;
    if (!logoBytes_.isEmpty()) pixmap.loadFromData(logoBytes_);
    // A wide or tall logo keeps its proportions inside the box.
    const QSize room = logo_->contentsRect().size();
    if (!pixmap.isNull() && room.isValid())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logo_->setPixmap(pixmap);
}

void TF_IDENTITE::changed() {
    if (loading_) return;
    modified_ = true;
    ok_->setEnabled(true);
}

void TF_IDENTITE::loadLogo() {
    const QString file =
        FileDialogs::openFileName(this, QStringLiteral("Logo"), {},
                                  QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (file.isEmpty()) return;
    QFile f(file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    // A file that cannot be opened leaves `bytes` empty and gets the same message as one that is
    // not a picture. The current logo is replaced only after this test.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        Messages::error(QStringLiteral("Image non valide : ") + file);
        return;
    }
    // The file's bytes are kept as read, not encoded again, so the logo loses no quality.
    logoBytes_ = bytes;
    showLogo();
    changed();
}

// The clipboard gives a decoded image, so it is encoded as PNG, which is lossless, to have bytes
// that can be stored like those of a file.
void TF_IDENTITE::pasteLogo() {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    logoBytes_ = bytes;
    showLogo();
    changed();
}

void TF_IDENTITE::saveLogo() {
    if (logoBytes_.isEmpty()) return;
    const QString file = FileDialogs::saveFileName(this, QStringLiteral("Logo"), {},
                                                   QStringLiteral("Images (*.png *.jpg *.bmp)"));
    if (file.isEmpty()) return;
    // Written in the file's own format when it names one, else as stored.
    const QImage image = QImage::fromData(logoBytes_);
    // Naming the file does not touch the disk; it is opened only in the branch that writes the raw
    // bytes.
    QFile f(file);
    bool ok = false;
    // QImage::save picks the format from the extension, so a stored JPEG saved as logo.bmp is
    // converted. Another extension, such as .gif, or bytes that do not decode lead to a plain copy
    // of the bytes, which counts as written only when the full size was accepted.
    if (!image.isNull() &&
        (file.endsWith(".png", Qt::CaseInsensitive) || file.endsWith(".jpg", Qt::CaseInsensitive) ||
         file.endsWith(".bmp", Qt::CaseInsensitive)))
        ok = image.save(file);
    else if (f.open(QIODevice::WriteOnly))
        ok = f.write(logoBytes_) == logoBytes_.size();
    if (!ok) Messages::error(QStringLiteral("Impossible d'écrire le fichier : ") + file);
}

void TF_IDENTITE::clearLogo() {
    // With no logo there is nothing to clear, and returning here avoids enabling OK for nothing.
    if (logoBytes_.isEmpty()) return;
    logoBytes_.clear();
    showLogo();
    changed();
}

// Gives the value to store for a box. Clearing a box that held text stores an empty string, not
// null; null is kept only where the row had null or there was no row yet.
QVariant TF_IDENTITE::textValue(const QString& column) const {
    const QString text = boxes_[column]->text();
    // A box left empty over an empty column stays null.
    if (text.isEmpty() && stored_.value(column).isNull()) return nullText();
    return text;
}

// Writes the whole row, changed or not. On failure modified_ and the boxes stay as they are, so
// the user can correct and try again. `error` may be null.
bool TF_IDENTITE::save(QString* error) {
    // Must come before problem() and variant() are read, since OK is not the only way in and the
    // capital box may still hold the focus.
    capital_->commit();
    if (const QString problem = capital_->problem(QStringLiteral("Capital")); !problem.isEmpty()) {
        if (error) *error = problem;
        capital_->setFocus();
        return false;
    }
    // Parameters are matched by position: 17 texts, then CAPITAL, then LOGO, 19 in all. The
    // assignments and the INSERT column list below must keep this same order.
    QVariantList params;
    for (const QString& c : kTextColumns)
        params << textValue(c);
    params << (capital_->variant().isNull() ? QVariant(QMetaType::fromType<double>())
                                            : capital_->variant());
    params << (logoBytes_.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                    : QVariant(logoBytes_));
    QStringList assignments;
    for (const QString& c : kTextColumns)
        assignments << c + " = ?";
    assignments << "CAPITAL = ?"
                << "LOGO = ?";
    try {
        // Only the first row is the identity; the table has no key.
        const bool empty =
            scalar(data_.C1(), QStringLiteral("SELECT COUNT(*) FROM IDENTITE")).toInt() == 0;
        if (empty) {
            const QString columns = (kTextColumns + QStringList{"CAPITAL", "LOGO"}).join(", ");
            dalu::exec(data_.C1(),
                       "INSERT INTO IDENTITE (" + columns + ") VALUES (" +
                           QStringList(kTextColumns.size() + 2, QStringLiteral("?")).join(", ") +
                           ")",
                       params);
        } else {
            // There is no WHERE, so without ROWS 1 each row of the table would receive these
            // values.
            dalu::exec(data_.C1(), "UPDATE IDENTITE SET " + assignments.join(", ") + " ROWS 1",
                       params);
        }
    } catch (const DbError& e) {
        if (error)
            *error = e.isConnectionLoss() ? connection::unreachableMessage()
                                          : QStringLiteral("Enregistrement refusé : ") + e.text();
        return false;
    }
    // Cleared before the reload, so that an identiteChanged raised by it passes the test in the
    // constructor and refreshes stored_, which textValue() compares with at the next save.
    modified_ = false;
    ok_->setEnabled(false);
    data_.reloadIDENTITE(); // printouts made here see the change at once
    return true;
}

void TF_IDENTITE::onOk() {
    QString error;
    // A refused save keeps the screen and everything typed in it.
    if (!save(&error)) {
        Messages::error(error);
        return;
    }
    accept();
}

void registerIdentiteScreen() {
    ScreenRegistry::add(QStringLiteral("B_IDENTITE"), [](QWidget* parent) -> QDialog* {
        // Looked up when the screen is opened, not when it is registered, so registration may come
        // before Data1 exists. Without an instance no dialog is made.
        Data1* data = Data1::instance();
        return data ? new TF_IDENTITE(*data, parent) : nullptr;
    });
}

} // namespace dalu
