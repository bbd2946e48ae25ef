// Descriptors that no child inherits. Asio opens its sockets and accepts its connections without
// close-on-exec, and some libraries make their pipes without it; each such descriptor of the host
// gets the flag as soon as it exists, so that a program started meanwhile (adb, whose server
// outlives it) cannot keep a port or a pipe of ours open.
#pragma once

#include <cerrno>

#include <asio/basic_socket.hpp>
#include <asio/basic_socket_acceptor.hpp>
#include <asio/error_code.hpp>

namespace qel::host::runtime {

// Sets close-on-exec on an open descriptor; false when the system refuses.
bool setCloseOnExec(int fd);

// Sets close-on-exec on every descriptor open now above the standard streams: after a library
// call that opens descriptors of its own without the flag. None of the host's is meant for a
// child (what a child is given is duplicated into it, which clears the flag there).
void keepAllFromChildren();

template <typename Protocol, typename Executor>
void keepFromChildren(asio::basic_socket<Protocol, Executor>& socket, asio::error_code& error) {
  if (!error && socket.is_open() && !setCloseOnExec(socket.native_handle()))
    error = asio::error_code(errno, asio::error::get_system_category());
}

template <typename Protocol, typename Executor>
void keepFromChildren(asio::basic_socket_acceptor<Protocol, Executor>& acceptor,
                      asio::error_code& error) {
  if (!error && acceptor.is_open() && !setCloseOnExec(acceptor.native_handle()))
    error = asio::error_code(errno, asio::error::get_system_category());
}

}  // namespace qel::host::runtime
