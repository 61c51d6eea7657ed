#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace orvane {

// A percentage bar whose filled part is a vertical gradient over a vertical
// gradient background, with a centred caption in which "%d" becomes the
// percentage and "%%" a single "%" (e.g. "Progress...[%d%%]" shows
// "Progress...[42%]"). Used by the progress and loading dialogs.
class GradientProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit GradientProgressBar(QWidget* parent = nullptr);

    int position() const { return m_position; }
    // Values outside 0..100 are ignored.
    void setPosition(int percent);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // The caption with the percentage put in.
    QString text() const;

    // Filled part: top to bottom; background: top to bottom.
    void setBarColors(const QColor& top, const QColor& bottom);
    void setBackColors(const QColor& top, const QColor& bottom);
    void setTextColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void positionChanged(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_position = 0;
    QString m_caption;
    QColor m_barTop{0, 160, 0};
    QColor m_barBottom{255, 255, 0};
    QColor m_backTop{0, 0, 0};
    QColor m_backBottom{0, 128, 0};
    QColor m_textColor{255, 255, 255};
};

// The caption text for a percentage: "%d" replaced by it, "%%" shown as "%".
QString expandProgressCaption(const QString& caption, int percent);

} // namespace orvane
