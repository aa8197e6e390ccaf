#pragma once
// Qt's own dialogs (files, printing, colours) and standard buttons in French.

class QCoreApplication;

namespace dalu {

// Makes French the default locale (dates, month names), adds the file
// kinds Qt's catalogue lacks, and loads Qt's French translations from the
// system's translation folder into `app`; false when they are not installed
// (the dialogs stay in English).
bool installFrenchTranslations(QCoreApplication& app);

} // namespace dalu
