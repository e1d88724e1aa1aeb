#pragma once
// The PDF printer: each job becomes one PDF file in a folder, each 66-line
// page one US Letter page of a monospaced font, 6 lines and 10 characters an
// inch, the 80 columns centred across the paper. The lines stay text, so a
// reader can search them and copy them out.
//
// Other folders may use: PdfSettings, Timestamp, localTimestamp,
// pdfFileStem, makePdfPort. The printer ports choose it for "pdf:DIR".

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "reports/printer.h"

namespace tarven::reports {

// The moment a job starts, in local time; it names the job's file.
struct Timestamp {
  Date date;
  int hour;
  int minute;
  int second;
};

Timestamp localTimestamp();

// The font of the PDF files, and the Debian package that brings it.
inline constexpr std::string_view defaultFontFamily = "DejaVu Sans Mono";
inline constexpr std::string_view defaultFontPackage = "fonts-dejavu-core";

struct PdfSettings {
  std::filesystem::path folder;
  // Looked up through fontconfig when a job begins; a font of another family
  // in its place is a font that cannot be found.
  std::string fontFamily{defaultFontFamily};
  std::function<Timestamp()> now = localTimestamp;
  // Writes bytes of a file, all of them, and gives back 0 or the error
  // number; tests put a failing disk here.
  std::function<int(int descriptor, std::string_view bytes)> writeBytes{};
};

// "REPORT[-QUOTE]-YYYYMMDD-HHMMSS": the job's title (jobTitle) and the
// moment the job started.
std::string pdfFileStem(const JobName& name, const Timestamp& time);

// A file appears under its final name, STEM.pdf or STEM-2.pdf, STEM-3.pdf ...
// when the name is taken, only once it is complete; until then it is a hidden
// temporary beside it, removed again when the job fails, or by the next job
// in the folder when the program was killed. Failures carry the
// file-system codes of the error (a full disk is 61); a font that cannot be
// found is a device unavailable (68), the PDF printer being of no use
// without it.
std::unique_ptr<PrinterPort> makePdfPort(PdfSettings settings);

}  // namespace tarven::reports
