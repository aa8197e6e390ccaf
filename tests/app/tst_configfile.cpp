/*
 * Checks how the server settings file is written and read, working on real files in temporary
 * folders that go away with each test. The writing tests compare exact bytes, since the file is
 * also meant to be edited by hand. The reading rules are a table: Qt Test runs
 * readingFollowsTheProfileRules once per row of the function of the same name ending in _data.
 */
#include "testlib/Files.h"
#include "app/ConfigFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace dalu;
using dalu::test::bytesOf;

namespace {
// What a missing key, section or file reads as. The character between the two words is a no-break
// space (U+00A0), so an ordinary space would not compare equal.
const QString kDefault = QString("default") + QChar(0xA0) + "value";
} // namespace

class TstConfigFile : public QObject {
    Q_OBJECT
private slots:
    void aNewFileIsPlainTextAPersonCanEdit() {
        QTemporaryDir dir;
        const QString path = ConfigFile::pathIn(dir.path());
        QCOMPARE(path, dir.path() + "/SERVEUR_DALU_FB.ini");
        const QString base = "D:\\DALU TP\\BASE\\Société été.FDB"; // written as it is
        QVERIFY(ConfigFile::writeIfAbsent(path, "127.0.0.1", base));
        // Compared as bytes to pin down the plain line feeds, the UTF-8 accents without a byte
        // order mark, and backslashes that are not doubled.
        QCOMPARE(bytesOf(path),
                 QString("[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=" + base + "\n").toUtf8());
        const ConfigFile::ServerConfig c = ConfigFile::read(path);
        QCOMPARE(c.ip, QString("127.0.0.1"));
        QCOMPARE(c.base, base);
    }

    void anExistingFileIsNeverRewritten() {
        QTemporaryDir dir;
        // The folder is given with a trailing separator here and without one in the test above;
        // pathIn has to accept both.
        const QString path = ConfigFile::pathIn(dir.path() + "/");
        // A comment, CRLF line ends, blanks and no BASE: writeIfAbsent would not produce such a
        // text, so a rewrite would show.
        const QByteArray mine = "; poste client\r\n[SERVEUR_DALU_FB]\r\nIP = serveur-bureau \r\n";
        QVERIFY(test::writeBytes(path, mine));
        const QDateTime written = QFileInfo(path).lastModified();
        // Lets the clock move on, so that a rewrite with the same bytes would still show in the
        // modification time.
        QThread::msleep(20);
        // An existing file counts as success: true means that a file is there, not that it was
        // written now.
        QVERIFY(ConfigFile::writeIfAbsent(path, "127.0.0.1", ConfigFile::defaultDatabase()));
        QCOMPARE(bytesOf(path), mine);
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }

    void aFileThatCannotBeCreatedIsReported() {
        QString why;
        QVERIFY(!ConfigFile::writeIfAbsent("/nonexistent/dir/SERVEUR_DALU_FB.ini", "a", "b", &why));
        QVERIFY(!why.isEmpty());
        // The missing parent folders must not be created on the way either.
        QVERIFY(!QFile::exists("/nonexistent/dir/SERVEUR_DALU_FB.ini"));
    }

    void readingFollowsTheProfileRules_data() {
        // Each row below gives its values in this order, and QFETCH finds them by these names.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("base");
        QTest::newRow("both keys")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=10.0.0.5\nBASE=/srv/b.fdb\n") << "10.0.0.5"
            << "/srv/b.fdb";
        // A key that is there but blank differs from a missing one, which reads as the default
        // text in the next row.
        QTest::newRow("blank IP is the local machine")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=   \t\nBASE=/srv/b.fdb\n") << "127.0.0.1"
            << "/srv/b.fdb";
        QTest::newRow("missing keys read the default text")
            << QByteArray("[SERVEUR_DALU_FB]\n") << kDefault << kDefault;
        QTest::newRow("missing BASE only")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=127.0.0.1\n") << "127.0.0.1" << kDefault;
        QTest::newRow("other section only")
            << QByteArray("[AUTRE]\nIP=10.0.0.9\nBASE=/x.fdb\n") << kDefault << kDefault;
        // Starts with a UTF-8 byte order mark, which must not hide the section name. Blanks around
        // names and values go, but the one inside the path stays.
        QTest::newRow("names in any case, blanks and CRLF")
            << QByteArray("\xEF\xBB\xBF[ serveur_dalu_fb ]\r\n  ip =  10.0.0.7  \r\nBase=  /srv/a "
                          "b.fdb \r\n")
            << "10.0.0.7"
            << "/srv/a b.fdb";
        // Either kind of quote is taken off, and the blanks inside the quotes are kept.
        QTest::newRow("quotes around a value")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=\"10.0.0.8\"\nBASE=' /srv/q.fdb '\n") << "10.0.0.8"
            << " /srv/q.fdb ";
        // The second section of the same name must not replace the IP already found in the first.
        QTest::newRow("first match wins, other sections ignored")
            << QByteArray("[AUTRE]\nBASE=/no.fdb\n[SERVEUR_DALU_FB]\nIP=1.1.1.1\nIP=2.2.2.2\n"
                          "BASE=/yes.fdb\n[AUTRE2]\nBASE=/no2.fdb\n[SERVEUR_DALU_FB]\nIP=3.3.3.3\n")
            << "1.1.1.1"
            << "/yes.fdb";
        QTest::newRow("value keeps its own '=' and ';'")
            << QByteArray("[SERVEUR_DALU_FB]\nIP=h\nBASE=/a=b;c.fdb\n") << "h"
            << "/a=b;c.fdb";
    }
    void readingFollowsTheProfileRules() {
        QFETCH(QByteArray, text);
        QFETCH(QString, ip);
        QFETCH(QString, base);
        QTemporaryDir dir;
        const QString path = ConfigFile::pathIn(dir.path());
        QVERIFY(test::writeBytes(path, text));
        const ConfigFile::ServerConfig c = ConfigFile::read(path);
        QCOMPARE(c.ip, ip);
        QCOMPARE(c.base, base);
    }

    void aMissingFileReadsTheDefaultText() {
        const ConfigFile::ServerConfig c = ConfigFile::read("/nonexistent/SERVEUR_DALU_FB.ini");
        QCOMPARE(c.ip, kDefault);
        QCOMPARE(c.base, kDefault);
    }
};

// No window is needed, so the test runs without a display. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstConfigFile)
#include "tst_configfile.moc"
