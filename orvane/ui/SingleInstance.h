#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace orvane {

// Keeps one Orvane per user. The first instance listens on a local socket
// named from the program's GUID and the user name; a later instance connects
// to it, asks it to come to the front and ends without a window. A socket
// file left behind by a crashed instance is removed only after connecting to
// it has failed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name; empty gives serverName().
    explicit SingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user name: the GUID and the user name, in the user's runtime folder.
    static QString serverName();

    // Asks a running instance to show itself. True when one answered: this
    // process should then end at once.
    bool handOverToRunningInstance(int timeoutMs = 3000);

    // Becomes the instance the next ones hand over to. False when the socket
    // cannot be made (the program then runs without a guard).
    bool listen();
    bool isListening() const;

signals:
    // Another instance asked this one to come to the front.
    void activationRequested();

private:
    void onNewConnection();
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace orvane
