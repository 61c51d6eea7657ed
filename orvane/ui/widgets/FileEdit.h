#pragma once
#include <QLineEdit>
#include <QStringList>

class QToolButton;

namespace orvane {

// A path box with a browse button at its right end. The button asks for a
// file (or a folder) through the prompts and puts the answer into the box.
class FileEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind { File, Folder };
    explicit FileEdit(Kind kind, QWidget* parent = nullptr);

    void setDialogTitle(const QString& title) { m_title = title; }
    void setFilters(const QStringList& filters) { m_filters = filters; }
    QToolButton* browseButton() const { return m_button; }

    // Whether the last change of the text came from the browse button
    // rather than from typing.
    bool changedByBrowsing() const { return m_browsing; }

signals:
    // The browse button put a path into the box.
    void browsed(const QString& path);

public slots:
    void browse();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind m_kind;
    QString m_title;
    QStringList m_filters;
    QToolButton* m_button = nullptr;
    bool m_browsing = false;
};

} // namespace orvane
