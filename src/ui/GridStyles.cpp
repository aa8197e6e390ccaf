#include "ui/GridStyles.h"

#include <QGuiApplication>

namespace dalu {

QFont CellStyle::font() const {
    QFont f = QGuiApplication::font();
    if (!family.isEmpty()) {
        // Arial and Segoe UI are Windows fonts: let fontconfig pick the
        // nearest sans-serif face where they are missing.
        f.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    }
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace dalu
