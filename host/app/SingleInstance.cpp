#include "app/SingleInstance.hpp"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>

namespace qel::host::app {
namespace {

// What a later start says, and what the running copy answers once it has shown the window.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "ok\n";
constexpr int kAnswerWaitMs = 3000;

}  // namespace

std::filesystem::path SingleInstance::defaultSocket() {
  auto folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
  if (folder.empty())
    folder = std::filesystem::temp_directory_path().string();
  return std::filesystem::path(folder) / "com.vosk.qelhost";
}

SingleInstance::SingleInstance(std::filesystem::path socket, std::function<void()> onShow)
    : m_socket(std::move(socket)), m_onShow(std::move(onShow)) {
  if (handOver()) {
    m_role = Role::handedOver;
    return;
  }
  listen();
}

SingleInstance::~SingleInstance() {
  // Closing removes the socket file, so the next start does not knock at a dead door.
  if (m_server)
    m_server->close();
}

bool SingleInstance::handOver() {
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(m_socket.string()));
  if (!peer.waitForConnected(kAnswerWaitMs))
    return false;
  peer.write(kShowRequest);
  if (!peer.waitForBytesWritten(kAnswerWaitMs))
    return false;
  while (!peer.canReadLine())
    if (!peer.waitForReadyRead(kAnswerWaitMs))
      return false;
  return peer.readLine() == kShownAnswer;
}

void SingleInstance::listen() {
  m_server = std::make_unique<QLocalServer>();
  // Only this user may knock.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const auto name = QString::fromStdString(m_socket.string());
  if (!m_server->listen(name)) {
    // Another start may have begun listening since this one knocked; otherwise nobody answered
    // there, and the file is left from a copy that ended without removing it.
    if (handOver()) {
      m_role = Role::handedOver;
      m_server.reset();
      return;
    }
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
      return;
  }
  // A copy on its way out (a relaunch starts the next one just before) answers no more.
  if (auto* application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, m_server.get(),
                     [this] { m_server->close(); });
  QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] {
    while (auto* peer = m_server->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        if (!peer->canReadLine())
          return;
        if (peer->readLine() == kShowRequest) {
          m_onShow();
          peer->write(kShownAnswer);
        }
        peer->disconnectFromServer();
      });
    }
  });
}

}  // namespace qel::host::app
