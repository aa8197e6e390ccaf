/*
 * Drives the loading window through ShowLoading and checks what it leaves on screen: one frameless
 * window with a moving indicator while it is on, no window object at all once it is off. The
 * indicator is also tested alone.
 */
#include "ui/LoadingWindow.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace dalu;

class TstLoading : public QObject {
    Q_OBJECT
private slots:
    void showsABorderlessCentredWindowThatAnimates() {
        ShowLoading(true);
        QPointer<LoadingWindow> w = loadingWindow();
        QVERIFY(w && w->isVisible() && w->isWindow());
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        const QLabel* label = w->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Chargement les Données"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((w->frameGeometry().center() - screen.center()).manhattanLength() <= 2);

        ElasticCircle* circle = w->indicator();
        QVERIFY(circle->isRunning());
        // Two pictures taken 150 ms apart must differ, so a circle that says it runs but keeps
        // painting the same image fails.
        const QImage a = circle->grab().toImage();
        QTest::qWait(150);
        const QImage b = circle->grab().toImage();
        QVERIFY(a != b);

        // Asked again while shown: still the one window.
        ShowLoading(true);
        QCOMPARE(loadingWindow(), w.data());

        // The QPointer turns null only when the window is destroyed, so hiding it would not be
        // enough.
        ShowLoading(false);
        QVERIFY(w.isNull());
        QVERIFY(!loadingWindow());
        ShowLoading(false); // nothing left to close
    }

    void theCircleStopsWhenHidden() {
        ElasticCircle circle;
        circle.show();
        QVERIFY(circle.isRunning());
        circle.hide();
        QVERIFY(!circle.isRunning());
    }
};

QTEST_MAIN(TstLoading)
#include "tst_loading.moc"
