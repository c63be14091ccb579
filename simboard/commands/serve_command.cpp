/*
 * Opens the board, copies the command's settings into the server's options and serves until the
 * server returns; a board that does not open, or an exception, becomes one line on `err` and exit
 * code 1.
 */
#include "serve_command.hpp"

#include <exception>

#include "board_debugger.hpp"
#include "server.hpp"
#include "showcase_profile.hpp"

namespace simboard {

int serve_showcase(const Command& command, std::ostream& out, std::ostream& err) {
  auto board = open_showcase_board(command.image, command.board);
  if (!board) {
    err << "simboard: " << board.error() << '\n';
    return 1;
  }
  gdb::ServerOptions options;
  options.listen_address = command.listen;
  options.port = command.port;
  options.start_running = command.start_running;
  options.trace_buffer_size = command.trace_buffer;
  options.out = &out;
  options.log = &err;
  try {
    // Declared before the server that uses it, so it is destroyed after it.
    BoardDebugger debugger(**board);
    gdb::GdbServer server(debugger, options);
    server.serve();
  } catch (const std::exception& e) {
    err << "simboard: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace simboard
