#pragma once
#include <QDialog>

namespace dalu {

// The about box: the program's name and version.
class TF_A_propos : public QDialog {
    Q_OBJECT
public:
    TF_A_propos(const QString& applicationName, const QString& version, QWidget* parent = nullptr);
};

} // namespace dalu
