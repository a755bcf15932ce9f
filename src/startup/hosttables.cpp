#include "startup/hosttables.h"
#include "hostdata/filenames.h"

#include <charconv>
#include <memory>
#include <string>

#include "hostdata/state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"

namespace quarn::startup {
namespace {

enum class Kind { kName, kNumber, kTable14 };

// The fourteen tables in file order: which table, what it holds, its first
// index and how many items it has. 170 items in all.
struct TableShape {
  int table;
  Kind kind;
  int first;
  int count;
};
constexpr TableShape kShapes[] = {
    {1, Kind::kName, 0, 13},    {2, Kind::kName, 0, 13},     {3, Kind::kName, 0, 13},
    {4, Kind::kName, 0, 13},    {5, Kind::kNumber, 1, 12},   {6, Kind::kNumber, 1, 12},
    {7, Kind::kNumber, 1, 12},  {8, Kind::kNumber, 1, 12},   {9, Kind::kNumber, 1, 12},
    {10, Kind::kNumber, 1, 12}, {11, Kind::kNumber, 1, 12},  {12, Kind::kNumber, 1, 11},
    {13, Kind::kNumber, 1, 12}, {14, Kind::kTable14, 1, 11},
};

constexpr int ShapeItems() {
  int items = 0;
  for (const TableShape& shape : kShapes) items += shape.count;
  return items;
}
static_assert(ShapeItems() == kHostTableItems);

// Number items are plain decimal integers; anything else means the file is not
// laid out as the tables expect.
int32_t NumberItem(const std::string& item, int position) {
  int32_t value = 0;
  const char* begin = item.data();
  const char* end = item.data() + item.size();
  if (end - begin > 1 && begin[0] == '+' && begin[1] != '-') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end) {
    throw Fault(std::string(hostdata::kHostTablesFile) + " item " + std::to_string(position) +
                " is not a 32-bit integer: \"" + item + "\"");
  }
  return value;
}

// The next item, which must exist: an empty item that the end of the file
// follows is what is left of a file cut short (or padded with blank lines).
std::string ReadPresentItem(platform::TextReader& reader, int position) {
  const bool endBefore = reader.AtEnd();
  std::string item = endBefore ? std::string() : reader.ReadItem();
  if (endBefore || (item.empty() && reader.AtEnd())) {
    throw Fault(std::string(hostdata::kHostTablesFile) + " ends before item " +
                std::to_string(position));
  }
  return item;
}

}  // namespace

void ReadHostTables(DoorSession& session) {
  const std::string path = session.host.dataDirectory + std::string(hostdata::kHostTablesFile);
  std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(path);
  hostdata::HostTables tables;
  int position = 0;
  for (const TableShape& shape : kShapes) {
    for (int index = shape.first; index < shape.first + shape.count; ++index) {
      ++position;
      const std::string item = ReadPresentItem(*reader, position);
      switch (shape.kind) {
        case Kind::kName:
          tables.names[shape.table][index] = item;
          break;
        case Kind::kNumber:
          tables.numbers[shape.table][index] = NumberItem(item, position);
          break;
        case Kind::kTable14:
          tables.table14[index] = item;
          break;
      }
    }
  }
  session.tables = std::move(tables);
}

}  // namespace quarn::startup
