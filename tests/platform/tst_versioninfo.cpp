/*
 * Checks that ReadVerInfo finds the version and the date in the bytes of a file, by a marker
 * followed by "key=value" lines. The built program is read first, in place and as a renamed copy;
 * then small files made here try the block alone, between other bytes, incomplete or absent.
 * Whatever cannot be found gives empty strings, not an error.
 */
#include "platform/VersionInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;

namespace {
// The file is closed when the function returns, so the bytes are on disk before ReadVerInfo opens
// it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TstVersionInfo : public QObject {
    Q_OBJECT
private slots:
    void theProgramFileCarriesItsVersionOnce() {
        const QString exe = QStringLiteral(DALU_TP_EXE);
        QFile f(exe);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The block is found by its marker, so the marker may not occur a second time in the
        // program, for instance as a plain constant.
        QCOMPARE(bytes.count(versionBlockMarker()), 1);

        const VerInfo v = ReadVerInfo(exe);
        QCOMPARE(v.version, QStringLiteral(EXPECTED_VERSION));
        QCOMPARE(v.description, QStringLiteral(EXPECTED_MAJ));
    }

    // The result depends on the content alone, neither on the file's name nor on its folder.
    void aCopyUnderAnotherNameReadsTheSame() {
        QTemporaryDir dir;
        const QString copy = dir.filePath("ancienne version.bin");
        QVERIFY(QFile::copy(QStringLiteral(DALU_TP_EXE), copy));
        const VerInfo v = ReadVerInfo(copy);
        QCOMPARE(v.version, QStringLiteral(EXPECTED_VERSION));
        QCOMPARE(v.description, QStringLiteral(EXPECTED_MAJ));
    }

    void blocks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("description");
        const QByteArray m = versionBlockMarker();
        // The length is given because the text holds a zero byte, at which it would otherwise end
        // after 9 bytes; 26 includes the closing zero. Its MAJ line lies outside any block and
        // must never be taken for the date.
        const QByteArray junk("\x01\x02garbage\0MAJ=01/01/1999\n", 26);
        // The zero byte ends the block, so the MAJ line of the bytes behind it does not replace
        // 30/08/2025.
        QTest::newRow("product version and date")
            << junk + m + "ProductVersion=18.0.1.6\nMAJ=30/08/2025\n" + QByteArray(1, '\0') + junk
            << "18.0.1.6"
            << "30/08/2025";
        // FileVersion serves when there is no ProductVersion; without a MAJ line the description
        // stays empty.
        QTest::newRow("file version only")
            << m + "FileVersion=2.3.4.5\n" + QByteArray(1, '\0') << "2.3.4.5"
            << "";
        // ProductVersion is preferred although it comes second. No zero byte follows, so the end
        // of the file closes the block too.
        QTest::newRow("product version wins")
            << m + "FileVersion=2.3.4.5\nProductVersion=2.4\nMAJ=01/02/2025\n"
            << "2.4"
            << "01/02/2025";
        QTest::newRow("no block") << junk << ""
                                  << "";
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "";
        // A marker that lacks its last three bytes at the end of the file must not match.
        QTest::newRow("marker cut short") << junk + m.left(m.size() - 3) << ""
                                          << "";
    }
    void blocks() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, version);
        QFETCH(QString, description);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        writeFile(path, bytes);
        const VerInfo v = ReadVerInfo(path);
        QCOMPARE(v.version, version);
        QCOMPARE(v.description, description);
    }

    // A file without a block, a missing one and a folder all give the same empty result, so a
    // caller cannot tell them apart by it.
    void filesWithoutBlock_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("a system program") << "/bin/true";
        QTest::newRow("missing file") << "/nonexistent/DALU_TP";
        QTest::newRow("a folder") << "/tmp";
    }
    void filesWithoutBlock() {
        QFETCH(QString, path);
        const VerInfo v = ReadVerInfo(path);
        QVERIFY(v.version.isEmpty());
        QVERIFY(v.description.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstVersionInfo)
#include "tst_versioninfo.moc"
