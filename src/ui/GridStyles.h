#pragma once
// The grid styles every list screen shares (headers, alternate rows, footer,
// the editable cell), and the recap's own set with a Segoe UI footer.

#include <QColor>
#include <QFont>
#include <QString>

namespace dalu {

struct CellStyle {
    QColor background;
    QString family;    // empty: the application's font
    int pointSize = 0; // 0: the application's size
    bool bold = false;

    QFont font() const;
};

namespace GridStyles {

inline const CellStyle HEAD_blue{QColor(185, 206, 255), QStringLiteral("Arial"), 11, true};
inline const CellStyle ROW_blue{QColor(236, 239, 255), {}, 0, false};
inline const CellStyle FOOTER_blue{QColor(192, 192, 192), QStringLiteral("Arial"), 13, true};
inline const CellStyle READ_yellow{QColor(255, 255, 191), {}, 0, false};

inline const CellStyle RecapHEAD_blue{QColor(185, 206, 255), QStringLiteral("Segoe UI"), 11, true};
inline const CellStyle RecapROW_blue{QColor(236, 239, 255), {}, 0, false};
inline const CellStyle RecapFOOTER_blue{QColor(192, 192, 192), QStringLiteral("Segoe UI"), 11,
                                        true};
inline const CellStyle RecapREAD_yellow{QColor(255, 255, 191), {}, 0, false};

} // namespace GridStyles

// The four styles one grid uses.
struct GridStyleSet {
    CellStyle head;
    CellStyle row; // every other row
    CellStyle footer;
    CellStyle editable;

    static GridStyleSet standard() {
        return {GridStyles::HEAD_blue, GridStyles::ROW_blue, GridStyles::FOOTER_blue,
                GridStyles::READ_yellow};
    }
    static GridStyleSet recap() {
        return {GridStyles::RecapHEAD_blue, GridStyles::RecapROW_blue, GridStyles::RecapFOOTER_blue,
                GridStyles::RecapREAD_yellow};
    }
};

} // namespace dalu
