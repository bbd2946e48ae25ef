/*
 * Runs the test HTTPS server. The constructor makes a self-signed P-256 certificate, writes it as
 * PEM for clients to trust, loads it into an OpenSSL server context and starts a thread that polls
 * a loopback listener. That thread answers one connection at a time: a TLS handshake, reading up
 * to the blank line that ends the request head, recording the path and sending the response
 * registered for it through serve, either whole or byte by byte. The mutex guards the response map
 * and the request list shared with the test thread. The destructor sets the stop flag, joins the
 * thread, and only then closes the listener and frees the context.
 */
#include "LoopbackHttps.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "LoopbackListener.hpp"

namespace qel::host::android::testing {

namespace {

// The header holds the context as an untyped pointer; this casts it back to the OpenSSL type.
SSL_CTX* context(void* raw) {
  return static_cast<SSL_CTX*>(raw);
}

// Adds one X.509v3 extension written in OpenSSL's config-string form; subject and issuer are both
// this certificate, since it signs itself. X509_add_ext keeps its own copy, so the local extension
// is freed afterwards.
void addExtension(X509* certificate, int id, const char* value) {
  X509V3_CTX settings;
  X509V3_set_ctx_nodb(&settings);
  X509V3_set_ctx(&settings, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &settings, id, value);
  if (!extension)
    throw std::runtime_error("certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A self-signed certificate for the loopback names, valid for a day, and its key.
std::pair<X509*, EVP_PKEY*> makeCertificate() {
  // A failed key generation or allocation throws, so the server is never half made.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (!key || !certificate)
    throw std::runtime_error("no key or certificate");
  // The value 2 means X.509 v3, which the extensions below need.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  // Valid from a minute ago, so a small clock difference does not make it "not yet valid", until
  // 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Qelhost test server"), -1, -1,
                             0);
  // Issuer equals subject: the certificate is self-signed.
  X509_set_issuer_name(certificate, name);
  addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (X509_sign(certificate, key, EVP_sha256()) == 0)
    throw std::runtime_error("certificate not signed");
  return {certificate, key};
}

// SSL_write may send less than asked, so this loops until the whole text is out. It returns false
// on the first failed write, such as a closed peer or a send timeout.
bool sendAll(SSL* ssl, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const int wrote = SSL_write(ssl, text.data() + sent, static_cast<int>(text.size() - sent));
    if (wrote <= 0)
      return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

LoopbackHttps::LoopbackHttps(const std::filesystem::path& folder)
    : m_certificate(folder / "server.pem") {
  auto [certificate, key] = makeCertificate();
  // If the file can't be opened, no certificate is written and construction goes on.
  if (FILE* out = std::fopen(m_certificate.c_str(), "w")) {
    PEM_write_X509(out, certificate);
    std::fclose(out);
  }
  // The context takes its own references to the certificate and the key, so the local ones are
  // released right after.
  SSL_CTX* made = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(made, certificate);
  SSL_CTX_use_PrivateKey(made, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  m_context = made;

  const auto listener = qel::host::testing::listenOnLoopback(8);
  if (!listener)
    throw std::runtime_error("no loopback listener");
  // The port chosen for the listener is what address() builds the URL from.
  m_listener = listener->fd;
  m_port = listener->port;
  m_thread = std::thread([this] {
    // A client that gives up mid-body (a stop, a total time) leaves the next write to a closed
    // connection, whose SIGPIPE would end the whole test program; blocked in this thread, it only
    // makes the write fail.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    run();
  });
}

LoopbackHttps::~LoopbackHttps() {
  // Setting the flag first lets run leave its loop within one 50 ms poll, and answer leave its
  // trickle, so join returns; the listener is closed only once the thread no longer uses it.
  m_stopping = true;
  m_thread.join();
  ::close(m_listener);
  SSL_CTX_free(context(m_context));
}

std::string LoopbackHttps::address() const {
  return "https://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackHttps::serve(const std::string& path, Response response) {
  std::lock_guard lock(m_mutex);
  m_responses[path] = std::move(response);
}

std::vector<std::string> LoopbackHttps::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void LoopbackHttps::run() {
  while (!m_stopping) {
    pollfd ready{m_listener, POLLIN, 0};
    // The 50 ms timeout makes the stop flag be checked at least that often; timeouts and poll
    // errors just go round again.
    if (::poll(&ready, 1, 50) <= 0)
      continue;
    // Connections are served one at a time on this thread; a second client waits in the backlog
    // until the first is closed.
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    answer(client);
    ::close(client);
  }
}

void LoopbackHttps::answer(int client) {
  // Five-second send and receive timeouts bound a silent or stalled client, so a blocked SSL call
  // returns and the loop can see the stop flag.
  timeval limit{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(context(m_context));
  SSL_set_fd(ssl, client);
  // A failed handshake goes straight to freeing; nothing is recorded for it.
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    // Reads only until the end of the request head or 64 KiB, whichever comes first; any request
    // body is not read.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0)
        break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const auto start = request.find(' ') + 1;
    // The path is the text between the first and second spaces, so "GET /a.zip HTTP/1.1" gives
    // "/a.zip"; a query string stays part of it.
    const auto path = request.substr(start, request.find(' ', start) - start);
    // An unregistered path gets a 404 with the body "not here"; every path is recorded either way.
    Response response{404, "not here"};
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(path);
      if (const auto found = m_responses.find(path); found != m_responses.end())
        response = found->second;
    }
    // Content-Length is always the full body size, even when the body is trickled; Connection:
    // close matches closing the socket after this one answer.
    const std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                             " Answer\r\nContent-Length: " + std::to_string(response.body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    // A whole send counts the body only if all of it went out. A trickled send counts each byte as
    // it goes, so bodyBytesSent shows progress in the middle of a transfer.
    if (response.trickle.count() == 0) {
      if (sendAll(ssl, head + response.body))
        m_bodyBytesSent += response.body.size();
    } else if (sendAll(ssl, head)) {
      for (const char byte : response.body) {
        // The pause comes before each byte. For example, 1 MiB at 50 ms takes about 14.5 hours, so
        // a client stop, a client time limit or m_stopping ends it first.
        std::this_thread::sleep_for(response.trickle);
        if (m_stopping || !sendAll(ssl, std::string(1, byte)))
          break;
        ++m_bodyBytesSent;
      }
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

std::string makeZip(const std::vector<ZipEntry>& entries) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  // The archive is written into a fixed 16 MiB buffer (1 << 24); used receives the number of bytes
  // written.
  std::vector<char> buffer(1 << 24);
  std::size_t used = 0;
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& entry : entries) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.name.c_str());
    // A link entry stores its target as the link text and gets no data. A regular file gets the
    // entry's mode and size before its data is written.
    if (entry.symlink) {
      archive_entry_set_filetype(header, AE_IFLNK);
      archive_entry_set_symlink(header, entry.content.c_str());
      archive_entry_set_perm(header, 0777);
    } else {
      archive_entry_set_filetype(header, AE_IFREG);
      archive_entry_set_perm(header, static_cast<mode_t>(entry.mode));
      archive_entry_set_size(header, static_cast<la_int64_t>(entry.content.size()));
    }
    archive_write_header(writer, header);
    if (!entry.symlink)
      archive_write_data(writer, entry.content.data(), entry.content.size());
    archive_entry_free(header);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  // Only the bytes actually written are returned.
  return std::string(buffer.data(), used);
}

}  // namespace qel::host::android::testing
