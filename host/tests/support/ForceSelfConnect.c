// Makes a client that connects to the host's cable port while nothing listens there meet itself
// every time, where the system does it only by chance: loaded with LD_PRELOAD into a test run, it
// binds each TCP socket that has no port yet and connects to a loopback address at one of the
// ports named in QEL_SELF_CONNECT_PORTS (space-separated; 47810, the cable port, when unset) to
// that very address and port first, as the system's own pick of a port to connect from may. TCP's
// simultaneous open then connects the socket to itself. Where something listens at the port, or
// such a connection has just ended there, the bind fails and the connect goes on as it would
// have. For running the suite against that race; never part of the program.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

typedef int (*ConnectFunction)(int, const struct sockaddr*, socklen_t);

static bool isLoopback(const struct sockaddr* address, socklen_t length, in_port_t* port) {
  if (address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in)) {
    const struct sockaddr_in* v4 = (const struct sockaddr_in*)address;
    *port = ntohs(v4->sin_port);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(struct sockaddr_in6)) {
    const struct sockaddr_in6* v6 = (const struct sockaddr_in6*)address;
    *port = ntohs(v6->sin6_port);
    if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
      return true;
    return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

static bool isForcedPort(in_port_t port) {
  const char* ports = getenv("QEL_SELF_CONNECT_PORTS");
  if (!ports)
    return port == 47810;
  for (const char* at = ports; *at;) {
    char* end = NULL;
    const unsigned long named = strtoul(at, &end, 10);
    if (end == at)
      return false;
    if (named == port)
      return true;
    at = end;
  }
  return false;
}

// A TCP socket that the system has not given a port yet.
static bool unboundStream(int fd) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
    return false;
  struct sockaddr_storage local;
  socklen_t localLength = sizeof local;
  memset(&local, 0, sizeof local);
  if (getsockname(fd, (struct sockaddr*)&local, &localLength) != 0)
    return false;
  if (local.ss_family == AF_INET)
    return ((const struct sockaddr_in*)&local)->sin_port == 0;
  if (local.ss_family == AF_INET6)
    return ((const struct sockaddr_in6*)&local)->sin6_port == 0;
  return false;
}

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static ConnectFunction next;
  if (!next)
    next = (ConnectFunction)dlsym(RTLD_NEXT, "connect");
  in_port_t port = 0;
  // Without SO_REUSEADDR, as the system's own pick has it: once closed, such a connection waits
  // out TIME_WAIT on the port, and no program can listen there for that minute.
  if (address && isLoopback(address, length, &port) && isForcedPort(port) && unboundStream(fd))
    (void)bind(fd, address, length);
  return next(fd, address, length);
}
