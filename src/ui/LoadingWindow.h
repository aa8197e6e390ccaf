#pragma once
// frmLoading: the small borderless window shown while the program does a long
// job (installation of a post, backup, restore), with "Chargement les Données"
// and a spinning elastic circle.

#include <QTimer>
#include <QWidget>

namespace dalu {

// An arc that turns and stretches; it moves only while it is shown.
class ElasticCircle : public QWidget {
    Q_OBJECT
public:
    explicit ElasticCircle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }
    bool isRunning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    int step_ = 0;
};

class LoadingWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoadingWindow(QWidget* parent = nullptr);
    static QString text(); // "Chargement les Données"
    ElasticCircle* indicator() const { return indicator_; }

private:
    ElasticCircle* indicator_;
};

// true: creates the loading window (once), shows it centred on the screen and
// paints it at once. false: destroys it.
void ShowLoading(bool show);
// The window ShowLoading made, or nullptr.
LoadingWindow* loadingWindow();

} // namespace dalu
