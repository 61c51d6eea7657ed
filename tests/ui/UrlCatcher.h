#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace dialogtest {

// Takes the place of the desktop for the URLs of some schemes while it
// lives: what the program asks the desktop to open is recorded instead.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes);
    ~UrlCatcher() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    QStringList m_schemes;
};

} // namespace dialogtest
