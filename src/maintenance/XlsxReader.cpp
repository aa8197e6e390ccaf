/*
 * Turns an XLSX file into sheet names and rows of QVariant cells. Workbook::open() reads the zip
 * once to pair each sheet name with its zip member, through the relationship ids, and to load the
 * shared strings. Workbook::sheet() then relies on those lists: it opens the zip again by the kept
 * path, walks one sheet's XML and looks its texts up by number. Zip wraps the libzip handle, and
 * failures leave as an Error with a French sentence, most of them through unreadable().
 */
#include "maintenance/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace dalu::xlsx {

namespace {

// A member larger than this once inflated is refused: a workbook of prices
// holds a few megabytes, and a crafted zip would fill the memory.
constexpr zip_uint64_t kMaxPart = 128ull * 1024 * 1024;
// Columns past XFD do not exist in a sheet.
constexpr int kMaxColumns = 16384;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

[[noreturn]] void unreadable(const QString& path, const QString& why) {
    throw Error(QStringLiteral("Le fichier « %1 » n'est pas un classeur Excel (XLSX) lisible : %2")
                    .arg(fileName(path), why));
}

// Owns the libzip handle for one reading pass; copying is disabled because two owners would
// discard the same handle twice.
class Zip {
public:
    explicit Zip(const QString& path) : path_(path) {
        if (!QFileInfo::exists(path))
            throw Error(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(fileName(path)));
        int code = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        // The libzip error object is released before the throw, since unreadable() does not
        // return. The handle is still null here, so the constructor leaves nothing open.
        if (!zip_) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            const QString why = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
            unreadable(path, why);
        }
    }
    ~Zip() {
        // The archive is only read, so it is discarded rather than closed with a write-back.
        if (zip_) zip_discard(zip_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const QString& name) const {
        return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0;
    }

    // The inflated member; absent: an empty array when `optional`, else an error.
    QByteArray read(const QString& name, bool optional = false) const {
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), 0);
        if (index < 0) {
            if (optional) return {};
            unreadable(path_, QStringLiteral("la partie « %1 » manque").arg(name));
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The size must be known before anything is allocated: it sets the buffer's length and is
        // what the kMaxPart limit is checked against.
        if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            unreadable(path_, QStringLiteral("la partie « %1 » est illisible").arg(name));
        if (st.size > kMaxPart)
            unreadable(path_, QStringLiteral("la partie « %1 » est trop volumineuse").arg(name));
        zip_file_t* f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
        if (!f) unreadable(path_, QString::fromLocal8Bit(zip_strerror(zip_)));
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t done = 0;
        // zip_fread may deliver fewer bytes than asked, so it is called until the announced size
        // is reached; zero or a negative result ends the loop early and the part counts as
        // damaged.
        while (done < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(f, out.data() + done, st.size - zip_uint64_t(done));
            if (n <= 0) break;
            done += n;
        }
        const bool whole = done == zip_int64_t(st.size);
        // The error text belongs to the open member, so it is copied before zip_fclose frees it.
        const QString why = whole ? QString() : QString::fromLocal8Bit(zip_file_strerror(f));
        zip_fclose(f);
        if (!whole) unreadable(path_, why);
        return out;
    }

private:
    QString path_;
    zip_t* zip_ = nullptr;
};

// Called after a parsing loop, because atEnd() is also true once the reader hits an error; without
// this check a truncated part would pass for a short one.
void failIfBad(const QXmlStreamReader& xml, const QString& path, const QString& part) {
    if (xml.hasError())
        unreadable(path, QStringLiteral("XML invalide dans « %1 » (ligne %2) : %3")
                             .arg(part)
                             .arg(xml.lineNumber())
                             .arg(xml.errorString()));
}

// The text of the element just opened, its <t> children together; phonetic
// runs (<rPh>) are left out. Ends on the element's end.
QString stringItem(QXmlStreamReader& xml) {
    QString out;
    int phonetic = 0;
    const QStringView ends = xml.name();
    // Copied into a string of its own, since the view returned by name() does not outlast the next
    // readNext().
    const QString end = ends.toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // While the depth is above zero, <t> elements belong to a reading aid and add nothing
            // to the text.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                out += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return out;
}

// A part's path inside the zip, from a relationship's target.
QString resolve(const QString& target) {
    // A leading slash means the path starts at the zip's root, otherwise it is relative to xl/.
    // Both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" give
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

} // namespace

// Reads the letters as a base-26 number whose digits run from 1 to 26, then subtracts 1. "AA5"
// gives 1*26+1 = 27, so 26; "XFD1" gives 16384, so 16383, the last column allowed. Reading stops
// at the first character that is not a letter from A to Z.
int Workbook::columnOf(QStringView reference) {
    int col = 0, letters = 0;
    for (QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') {
            col = col * 26 + (u - 'A' + 1);
        } else if (u >= 'a' && u <= 'z') {
            col = col * 26 + (u - 'a' + 1);
        } else {
            break;
        }
        // A fourth letter is refused at once, which also keeps a long run of letters from
        // overflowing the int.
        if (++letters > 3) return -1;
    }
    if (letters == 0 || col > kMaxColumns) return -1;
    return col - 1;
}

Workbook Workbook::open(const QString& path) {
    Workbook book;
    book.path_ = path;
    Zip zip(path);
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        unreadable(path, QStringLiteral("ce n'est pas un classeur XLSX"));

    // Relationship id -> part.
    QHash<QString, QString> targets;
    {
        // The relationships are read first, because the sheets listed in the workbook part name
        // their member only by an id found here.
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               resolve(xml.attributes().value(QLatin1String("Target")).toString()));
        }
        failIfBad(xml, path, part);
    }
    {
        const QString part = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("sheet"))
                continue;
            QString id;
            // The comparison uses the local name, so the namespace prefix does not matter and
            // "sheetId" is not mistaken for it.
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id")) id = a.value().toString(); // r:id
            const QString target = targets.value(id);
            if (target.isEmpty()) continue; // a chart sheet or a broken link: no cells
            // Names and parts grow together, so one index serves both lists; a skipped sheet
            // enters neither.
            book.names_ << xml.attributes().value(QLatin1String("name")).toString();
            book.parts_ << target;
        }
        failIfBad(xml, path, part);
    }
    if (book.names_.isEmpty())
        unreadable(path, QStringLiteral("le classeur ne contient aucune feuille"));

    const QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    // A workbook without shared texts may lack this part, hence the optional read.
    const QByteArray shared = zip.read(sharedPart, true);
    if (!shared.isEmpty()) {
        QXmlStreamReader xml(shared);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("si"))
                book.shared_ << stringItem(xml);
        }
        failIfBad(xml, path, sharedPart);
    }
    return book;
}

Sheet Workbook::sheet(int index) const {
    // The index counts from 0 but the message counts from 1, as a user would.
    if (index < 0 || index >= parts_.size())
        throw Error(QStringLiteral("Le classeur « %1 » n'a pas de feuille n° %2.")
                        .arg(fileName(path_))
                        .arg(index + 1));
    Sheet out;
    out.name = names_[index];
    Zip zip(path_);
    const QString part = parts_[index];
    QXmlStreamReader xml(zip.read(part));

    Row row;
    int lastRow = 0;
    int nextCol = 0;
    bool rowHasValue = false;
    // Closes the row being built, keeping it only if a cell had a value. It runs when the next
    // <row> opens and once more after the loop for the last row; on the first <row> there is
    // nothing to keep.
    auto endRow = [&] {
        if (rowHasValue) out.rows.push_back(std::move(row));
        row = Row();
        rowHasValue = false;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            endRow();
            bool ok = false;
            const int n = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // Row numbers strictly increase. After row 4, a row marked 7 is 7, while one with no
            // number, or marked 3, becomes 5.
            row.number = ok && n > lastRow ? n : lastRow + 1;
            lastRow = row.number;
            nextCol = 0;
        } else if (name == QLatin1String("c")) {
            const auto attrs = xml.attributes();
            const QStringView ref = attrs.value(QLatin1String("r"));
            // A cell without a reference follows the one before it: after C2 (index 2) it takes
            // index 3, column D. Empty cells advance this position as well.
            int col = ref.isEmpty() ? nextCol : columnOf(ref);
            if (col < 0 || col >= kMaxColumns) {
                unreadable(path_, QStringLiteral("référence de cellule invalide « %1 » dans la "
                                                 "feuille « %2 »")
                                      .arg(ref.toString(), out.name));
            }
            nextCol = col + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString raw;
            bool inlineText = false;
            // The cell's children: <v> (value), <is> (inline string), <f> (formula).
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::StartElement) {
                    if (xml.name() == QLatin1String("v")) {
                        raw = xml.readElementText();
                    } else if (xml.name() == QLatin1String("is")) {
                        raw = stringItem(xml);
                        inlineText = true;
                    } else {
                        // Skips the formula with its content, so only the stored result in <v>
                        // reaches the value.
                        xml.skipCurrentElement();
                    }
                } else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            QVariant value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                // The <v> of a shared text holds a position in shared_, so "3" means the fourth
                // text. Anything outside the list is an error rather than an empty cell.
                const int i = raw.trimmed().toInt(&ok);
                if (!ok || i < 0 || i >= shared_.size())
                    unreadable(path_, QStringLiteral("texte partagé n° %1 introuvable").arg(raw));
                value = shared_[i];
            } else if (type == QLatin1String("inlineStr") || inlineText ||
                       type == QLatin1String("str") || type == QLatin1String("e") ||
                       type == QLatin1String("d")) {
                // These types stay text even when they look like numbers: an inline "007" keeps
                // its zeros.
                value = raw;
            } else if (type == QLatin1String("b")) {
                value = raw.trimmed() == QLatin1String("1");
            } else if (!raw.isEmpty()) {
                bool ok = false;
                // Cells of the remaining types are tried as numbers, with a decimal point whatever
                // the locale; what does not parse is kept as text.
                const double d = raw.trimmed().toDouble(&ok);
                value = ok ? QVariant(d) : QVariant(raw);
            }
            // Only a missing value or an empty text counts as empty; 0 and false are values and
            // keep their row.
            const bool empty = value.isNull() ||
                               (value.typeId() == QMetaType::QString && value.toString().isEmpty());
            if (empty) continue;
            // The list reaches only as far as the last filled column. With values in A and D it
            // has four entries, the middle two null.
            if (row.cells.size() <= col) row.cells.resize(col + 1);
            row.cells[col] = value;
            rowHasValue = true;
        }
    }
    endRow();
    failIfBad(xml, path_, part);
    return out;
}

} // namespace dalu::xlsx
