#include "state/look_ups.h"

#include <cmath>
#include <initializer_list>
#include <span>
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

// The fields of the record image that the file's last get read.
class ImageReader {
 public:
  explicit ImageReader(const KeyedFile& file) : file_(file), fields_(store::imageFieldsOf(file.recordLength)) {}
  std::string_view text(std::size_t field) const {
    return std::string_view(reinterpret_cast<const char*>(file_.recordImage.data()) + fields_[field].offset,
                            fields_[field].width);
  }
  double figure(std::size_t field) const { return store::numberAt(file_.recordImage, fields_[field].offset); }

 private:
  const KeyedFile& file_;
  const std::span<const store::ImageField> fields_;
};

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
  return columns(
      {rows.text(row, 0), rows.text(row, 1), figureText(rows.figure(row, 0)), figureText(rows.figure(row, 1))});
}

LookUpRecords readMasters(KeyedFile& file) {
  LookUpRecords records({5, 30, 2}, 1, masterLine);
  const ImageReader read(file);
  for (auto status = file.call(RecordOperation::getFirst); status == 0; status = file.call(RecordOperation::getNext)) {
    records.add({read.text(master::number), read.text(master::description), read.text(master::unit)},
                {read.figure(master::price)});
  }
  return records;
}

LookUpRecords readQuotes(KeyedFile& file) {
  LookUpRecords records({5, 25, 25}, 0, quoteLine);
  const ImageReader read(file);
  for (auto status = file.call(RecordOperation::getFirst); status == 0; status = file.call(RecordOperation::getNext)) {
    records.add({read.text(quote::number), read.text(quote::name), read.text(quote::description)}, {});
  }
  return records;
}

// The items are read from their images, so that the item the screens hold
// as current stays as it is.
LookUpRecords readItemsOfQuote(store::DataFiles& files, std::string_view quoteNumber) {
  const std::string key = ui::fitText(quoteNumber, 5);
  LookUpRecords records({4, 30}, 2, itemLine);
  KeyedFile& file = files.quoteItemFile;
  const ImageReader read(file);
  // A blank item number sorts before every other: the walk starts at the
  // quote's first item and ends at the first item of another quote.
  files.setItemKey(key, "");
  for (auto status = file.call(RecordOperation::getGreaterOrEqual);
       status == 0 && read.text(item::quoteNumber) == key; status = file.call(RecordOperation::getNext)) {
    records.add({read.text(item::number), read.text(item::description)},
                {read.figure(item::quantity), read.figure(item::price)});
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
