#include "ui/Translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dalu {

namespace {
// The few texts of Qt's file dialog that its French catalogue lacks (the
// kinds of the files listed: "Folder", "Drive", "File").
class FileKinds : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileSystemModel") != 0)
            return {};
        static const QHash<QByteArray, QString> french{
            {"Folder", QStringLiteral("Dossier")},
            {"Drive", QStringLiteral("Lecteur")},
            {"File", QStringLiteral("Fichier")},
            {"%1 File", QStringLiteral("Fichier %1")},
            {"File Folder", QStringLiteral("Dossier")},
            {"Alias", QStringLiteral("Alias")},
            {"Shortcut", QStringLiteral("Raccourci")},
        };
        return french.value(QByteArray(source));
    }
    bool isEmpty() const override { return false; }
};
} // namespace

bool installFrenchTranslations(QCoreApplication& app) {
    // Dates, month and day names in French wherever Qt writes them itself.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QCoreApplication::installTranslator(new FileKinds(&app));
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_fr"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace dalu
