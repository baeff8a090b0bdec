// Writes the corpus inputs that are easier to make than to keep: the URL fuzzer's from the URL test corpus
// (one file per entry: the input, or the input, a NUL byte and the base) and the ZIP fuzzer's
// archives, made with the tests' ZIP writer after the extraction tests' cases.
//   make_corpus URL_CORPUS OUT_DIR   (writes OUT_DIR/url and OUT_DIR/zip)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/fs.h"
#include "core/json/json.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using zl::test::ZipItem;

namespace {

// Binary mode keeps NUL and newline bytes as they are, and truncation lets a second run replace
// the first run's file.
void write_input(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the corpus line by line, each line parsed as JSON of its own: a string gives an input, an
// array of two an input with its base. Returns false when the corpus can't be read or gives no
// input at all.
bool write_url_inputs(const fs::path& corpus, const fs::path& dir) {
  const auto text = zl::read_file(corpus);
  if (!text.ok()) {
    std::fprintf(stderr, "%s: %s\n", corpus.c_str(), text.error().c_str());
    return false;
  }
  int count = 0;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    // A last line without a newline runs to the end of the text; `start` then becomes size + 1 and
    // ends the loop.
    if (end == std::string::npos) end = text->size();
    const std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const auto entry = zl::parse_json(line);
    if (!entry.ok()) continue;
    std::string input;
    if (entry->is_string()) {
      input = entry->get<std::string>();
    } else if (entry->is_array() && entry->size() == 2) {
      // The NUL is added as a char, so it is kept where a C string would end; the URL fuzzer
      // splits the input at the first one.
      input = (*entry)[0].get<std::string>() + '\0' + (*entry)[1].get<std::string>();
    } else {
      continue;
    }
    // The number rises only for lines that give an input, so skipped lines leave no gaps.
    write_input(dir / ("corpus-" + std::to_string(++count)), input);
  }
  return count > 0;
}

void write_zip_inputs(const fs::path& dir) {
  std::string text;
  // Forty similar lines, 1150 bytes in all, give the compressing methods repetition to work on.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of a small text file\n";
  const std::uint16_t methods[] = {0, 8, 12, 93};
  for (const std::uint16_t method : methods) {
    for (const bool zip64 : {false, true}) {
      const std::vector<ZipItem> items = {
          {.name = "hello.txt", .data = "hello\n", .method = method, .zip64 = zip64},
          {.name = "empty.txt", .data = "", .method = method, .zip64 = zip64},
          {.name = "dir/text.txt", .data = text, .method = method, .zip64 = zip64},
      };
      write_input(dir / ("method-" + std::to_string(method) + (zip64 ? "-zip64" : "") + ".zip"),
                  zl::test::make_zip(items));
    }
  }
  // A hundred bytes ahead of the archive mean that its first entry doesn't start at offset 0.
  write_input(dir / "prefix.zip", std::string(100, 'x') + zl::test::make_zip({{.name = "a.txt", .data = "a"}}));
  write_input(dir / "empty.zip", zl::test::make_zip({}));
  // Names that test where extraction puts things: a/../../b climbs one level above the
  // destination, a/../b stays inside as b. The explicit length 8 keeps the NUL inside its name,
  // which would otherwise end at nul.
  write_input(dir / "names.zip", zl::test::make_zip({
                                     {.name = "../evil.txt", .data = "evil"},
                                     {.name = "/tmp/zl-zip-fuzz-absolute.txt", .data = "evil"},
                                     {.name = "a/../../b", .data = "evil"},
                                     {.name = std::string("nul\0name", 8), .data = "evil"},
                                     {.name = "a/../b", .data = "b"},
                                     {.name = "./dot/./x.txt", .data = "x", .method = 8},
                                     {.name = "d1/"},
                                     {.name = "d2\\"},
                                     {.name = "caf\x82.txt", .data = "cp437"},
                                     {.name = "ni\xc3\xb1o.txt", .data = "utf8", .utf8_name = true},
                                 }));
  // The file type bits of the mode make run.sh a regular file and link a symbolic link, whose data
  // is its target.
  write_input(dir / "modes.zip", zl::test::make_zip({
                                     {.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 0100755},
                                     {.name = "link", .data = "../../etc/passwd", .unix_mode = 0120777},
                                 }));
  const std::string deflated = zl::test::zip_compress(8, text);
  // With `compress` false the data goes in as given while `method` still claims compression, which
  // is how the corrupt and cut streams are made.
  const ZipItem faults[] = {
      {.name = "crc.txt", .data = "2", .method = 8, .crc = 0x12345678},
      {.name = "method.txt", .data = "2", .method = 14},
      {.name = "encrypted.txt", .data = "2", .method = 8, .encrypted = true},
      {.name = "aes.txt", .data = "2", .method = 99},
      {.name = "corrupt.txt", .data = "\xff\xff\xff\xff", .method = 8, .compress = false},
      {.name = "cut.txt", .data = deflated.substr(0, deflated.size() / 2), .method = 8, .compress = false},
      {.name = "cut-zstd.txt",
       .data = zl::test::zip_compress(93, "zstd").substr(0, 6),
       .method = 93,
       .compress = false},
  };
  int count = 0;
  for (const ZipItem& fault : faults) {
    // The faulty entry sits between two plain ones, so reading on past a fault is exercised too.
    write_input(dir / ("fault-" + std::to_string(++count) + ".zip"),
                zl::test::make_zip({{.name = "first.txt", .data = "1"}, fault, {.name = "last.txt", .data = "3"}}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus URL_CORPUS OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[2];
  // std::ofstream makes no folders, so both have to exist before the inputs are written.
  fs::create_directories(out / "url");
  fs::create_directories(out / "zip");
  if (!write_url_inputs(argv[1], out / "url")) return 1;
  write_zip_inputs(out / "zip");
  return 0;
}
