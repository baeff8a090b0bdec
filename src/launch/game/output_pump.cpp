#include "launch/game/output_pump.h"

#include <string>

#include "core/text.h"

namespace zl {
namespace {

// `record` holds the prefix and then the line; the line feed is added here.
void write_record(const Fd& log, std::string& record, std::size_t prefix_size) {
  if (!is_valid_utf8(std::string_view(record).substr(prefix_size))) return;
  record += '\n';
  (void)write_all(log.get(), record);
}

}  // namespace

void pump_game_output(Fd pipe, Fd log, std::string_view prefix) {
  const std::size_t start = prefix.size();
  std::string record(prefix);  // one buffer, so each line reaches the log in one write
  bool cut = false;            // the line passed the limit and was written; the rest is dropped
  char buf[8192];
  while (true) {
    const auto n = read_some(pipe.get(), buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    std::string_view chunk(buf, *n);
    while (!chunk.empty()) {
      const std::size_t lf = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, lf);
      if (!cut) {
        const std::size_t room = start + kMaxOutputLineBytes - record.size();
        record.append(piece.substr(0, room));
        if (piece.size() > room) {
          record.resize(start + utf8_whole_length(std::string_view(record).substr(start)));
          write_record(log, record, start);
          cut = true;
        }
      }
      if (lf == std::string_view::npos) break;
      if (!cut) {
        if (record.size() > start && record.back() == '\r') record.pop_back();
        write_record(log, record, start);
      }
      record.resize(start);
      cut = false;
      chunk.remove_prefix(lf + 1);
    }
  }
  if (!cut && record.size() > start) write_record(log, record, start);
}

}  // namespace zl
