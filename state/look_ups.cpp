#include "state/look_ups.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "store/keyed_files.h"
#include "ui/field_editor.h"
#include "ui/kit.h"

namespace tarven {

namespace {

using store::KeyedFile;
using store::RecordOperation;
using ui::LookUpRecords;

// The fields of each record, by their place in its image.
namespace master {
constexpr std::size_t number = 0, description = 1, unit = 2, price = 7;
}
namespace quote {
constexpr std::size_t number = 0, name = 1, description = 2;
}
namespace item {
constexpr std::size_t quoteNumber = 0, number = 1, description = 2, price = 8, quantity = 9;
}

// A text field of the record image that the file's last get read.
std::string_view textOf(const KeyedFile& file, std::size_t field) {
  const store::ImageField& place = store::imageFieldsOf(file.recordLength)[field];
  return std::string_view(reinterpret_cast<const char*>(file.recordImage.data()) + place.offset, place.width);
}

double figureOf(const KeyedFile& file, std::size_t field) {
  return store::numberAt(file.recordImage, store::imageFieldsOf(file.recordLength)[field].offset);
}

// A figure as the entry fields show it, right-aligned in 12 cells; one too
// large for them fills them with "%".
std::string figureText(double value) {
  constexpr int width = 12;
  const std::string text = std::isinf(value) ? std::string(width + 1, '%') : ui::threeDecimalText(value);
  const std::string shown = ui::shownInField(text, width, 'N');
  return std::string(width - shown.size(), ' ') + shown;
}

// The columns of a line, two blanks apart.
std::string columns(std::initializer_list<std::string_view> texts) {
  std::string line;
  for (std::string_view text : texts) {
    if (!line.empty()) line += "  ";
    line += text;
  }
  return line;
}

std::string masterLine(const LookUpRecords& rows, std::size_t row) {
  return columns({rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), figureText(rows.figure(row, 0))});
}

std::string quoteLine(const LookUpRecords& rows, std::size_t row) {
  return columns({rows.text(row, 0), rows.text(row, 1), rows.text(row, 2)});
}

std::string itemLine(const LookUpRecords& rows, std::size_t row) {
  return columns({rows.text(row, 0), rows.text(row, 1), figureText(rows.figure(row, 0)), figureText(rows.figure(row, 1))});
}

LookUpRecords readMasters(KeyedFile& file) {
  LookUpRecords records({5, 30, 2}, 1, masterLine);
  for (auto status = file.call(RecordOperation::getFirst); status == 0; status = file.call(RecordOperation::getNext)) {
    records.add({textOf(file, master::number), textOf(file, master::description), textOf(file, master::unit)},
                {figureOf(file, master::price)});
  }
  return records;
}

LookUpRecords readQuotes(KeyedFile& file) {
  LookUpRecords records({5, 25, 25}, 0, quoteLine);
  for (auto status = file.call(RecordOperation::getFirst); status == 0; status = file.call(RecordOperation::getNext)) {
    records.add({textOf(file, quote::number), textOf(file, quote::name), textOf(file, quote::description)}, {});
  }
  return records;
}

// The items are read from their images, so that the item the screens hold
// as current stays as it is.
LookUpRecords readItemsOfQuote(store::DataFiles& files, std::string_view quoteNumber) {
  const std::string key = ui::fitText(quoteNumber, 5);
  LookUpRecords records({4, 30}, 2, itemLine);
  KeyedFile& file = files.quoteItemFile;
  // A blank item number sorts before every other: the walk starts at the
  // quote's first item and ends at the first item of another quote.
  files.setItemKey(key, "");
  for (auto status = file.call(RecordOperation::getGreaterOrEqual);
       status == 0 && textOf(file, item::quoteNumber) == key; status = file.call(RecordOperation::getNext)) {
    records.add({textOf(file, item::number), textOf(file, item::description)},
                {figureOf(file, item::quantity), figureOf(file, item::price)});
  }
  return records;
}

}  // namespace

ui::LookUp masterLookUp(Program& program) {
  return {" FIND MASTER ITEM ", [&file = program.files.masterFile] { return std::optional(readMasters(file)); }};
}

ui::LookUp quoteLookUp(Program& program) {
  return {" FIND QUOTE ", [&file = program.files.quoteNameFile] { return std::optional(readQuotes(file)); }};
}

ui::LookUp quoteItemLookUp(Program& program, std::function<std::string()> quoteNumber) {
  return {" FIND QUOTE ITEM ", [&files = program.files, quoteNumber = std::move(quoteNumber)] {
            const std::string number = quoteNumber();
            return number.empty() ? std::nullopt : std::optional(readItemsOfQuote(files, number));
          }};
}

}  // namespace tarven
