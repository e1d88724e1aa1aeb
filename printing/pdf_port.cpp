#include "printing/pdf_port.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/failure.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a little of the configuration it parses at start for as
// long as the process runs, where the leak checker of a sanitized build sees
// it as lost; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace tarven::printing {

namespace {

// The page of a line printer on US Letter, in PDF points (1/72 inch).
constexpr double pageWidth = 8.5 * 72;
constexpr double pageHeight = 11 * 72;
constexpr double lineHeight = 72.0 / 6;
constexpr double columnWidth = 72.0 / 10;
constexpr int columnsOnPage = 80;
constexpr double leftMargin = (pageWidth - columnsOnPage * columnWidth) / 2;
static_assert(pageLength * lineHeight == pageHeight, "66 lines fill the page");

// A number as PDF writes it: at most four decimals, no trailing zeros.
std::string pdfNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string number(text);
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number == "-0" ? "0" : number;
}

void appendInteger(std::string& out, std::uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendHex(std::string& out, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// For each of the 256 codes, whether it was used; one byte a code, so that
// marking one is a single store.
using CodesUsed = std::array<bool, 256>;

// The codes a literal string cannot hold as they are.
constexpr std::array<bool, 256> escapedInLiteral = [] {
  std::array<bool, 256> escaped{};
  for (std::size_t code = 0; code < 0x20; ++code) escaped[code] = true;
  escaped['('] = escaped[')'] = escaped['\\'] = true;
  return escaped;
}();

// Bytes as a PDF literal string: the delimiters and the backslash escaped,
// and control codes written as octal, so that no reader takes a CR or LF in
// the text for a line end. Each code is marked in used.
void appendLiteral(std::string& out, std::string_view bytes, CodesUsed& used) {
  out += '(';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    used[code] = true;
    if (!escapedInLiteral[code]) continue;
    out.append(bytes.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    if (code >= 0x20) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>('0' + (code >> 6));
      out += static_cast<char>('0' + ((code >> 3) & 7));
      out += static_cast<char>('0' + (code & 7));
    }
  }
  out.append(bytes.data() + plain, bytes.size() - plain);
  out += ')';
}

int writeAllBytes(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// ---- Temporaries, and those that killed jobs left. ----
//
// A job is written to ".STEM.HOST.PROCESS.ATTEMPT.part" beside its final
// name: hidden, and naming the machine and the process that write it, so
// that the temporaries of jobs that were killed can be told from those of
// jobs still under way, here or on another machine sharing the folder.

// This machine's name as a file name may hold it.
std::string hostInFileName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return fileNameCharacters(name);
}

bool processRuns(pid_t process) { return ::kill(process, 0) == 0 || errno == EPERM; }

// Removes the temporaries of this machine's jobs whose process no longer
// runs: killed before they were complete, they would never be finished or
// removed otherwise. Temporaries of other machines, of processes that run,
// and every other file are left alone; a folder that cannot be read is the
// job's own failure to report.
void removeAbandonedTemporaries(const std::filesystem::path& folder, const std::string& host) {
  static const std::regex temporary(R"(\.[A-Za-z0-9_-]+-[0-9]{8}-[0-9]{6}\.([A-Za-z0-9_-]+)\.([0-9]{1,9})\.[0-9]+\.part)");
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::smatch parts;
    if (!std::regex_match(name, parts, temporary) || parts[1] != host) continue;
    const pid_t process = static_cast<pid_t>(std::stol(parts[2]));
    if (process > 0 && !processRuns(process)) ::unlink(entry->path().c_str());
  }
}

[[noreturn]] void raiseFontFailure(const std::string& why) {
  throw Failure(failure::deviceIoError, "printing to PDF: " + why);
}

// The code page's codes as a font's glyphs: the glyph each code shows as, and
// the measures of the font that the file must carry.
class PrinterFont {
 public:
  explicit PrinterFont(const std::string& family) : family_(family) {
    face_ = loadFace(family);
    hb_font_t* font = hb_font_create(face_);
    const double unitsPerEm = hb_face_get_upem(face_);
    for (int code = 0; code < 256; ++code) {
      hb_codepoint_t glyph = 0;
      hb_font_get_nominal_glyph(font, codePagePoint(static_cast<std::uint8_t>(code)), &glyph);
      glyphs_[static_cast<std::size_t>(code)] = glyph;
    }
    // Any monospaced font fills the grid: its size is set by its advance.
    const double advance = hb_font_get_glyph_h_advance(font, glyphs_['M']);
    const double size = advance > 0 ? columnWidth * unitsPerEm / advance : lineHeight;
    // Widths and heights of a PDF font are in thousandths of its size.
    const auto thousandths = [unitsPerEm](double units) { return units * 1000 / unitsPerEm; };
    width_ = pdfNumber(thousandths(advance));
    // The font's heights, cut to whole thousandths towards its baseline, so
    // that a reader's box of a line's text stays inside its line.
    const auto heightOf = [&](double units) { return std::to_string(static_cast<long>(thousandths(units))); };
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font, &extents);
    hb_position_t capHeight = extents.ascender;
    hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight);
    hb_font_destroy(font);
    // The glyphs sit as high in the line as their descent allows.
    const double descent = -extents.descender * size / unitsPerEm;
    // A page's text starts a line above the first, each line moving on one.
    pageStart_ = "BT\n/F1 " + pdfNumber(size) + " Tf\n" + pdfNumber(lineHeight) + " TL\n" + pdfNumber(leftMargin) +
                 " " + pdfNumber(pageHeight + descent) + " Td\n";

    const std::array<std::int16_t, 4> box = boundingBox();
    descriptor_ = "/Flags 5 /FontBBox [";
    for (std::size_t i = 0; i < box.size(); ++i) descriptor_ += (i ? " " : "") + heightOf(box[i]);
    descriptor_ += "] /ItalicAngle 0 /Ascent " + heightOf(extents.ascender) + " /Descent " +
                   heightOf(extents.descender) + " /CapHeight " + heightOf(capHeight) + " /StemV 80";
    postScriptName_ = postScriptName();
  }
  ~PrinterFont() { hb_face_destroy(face_); }
  PrinterFont(const PrinterFont&) = delete;
  PrinterFont& operator=(const PrinterFont&) = delete;

  // What a page's content starts with: the font, its size and the lines' spacing.
  std::string_view pageStart() const { return pageStart_; }
  std::string_view width() const { return width_; }
  std::string_view descriptor() const { return descriptor_; }
  std::string_view name() const { return postScriptName_; }

  // The font cut down to the glyphs of the codes used, and the glyph each of
  // those codes has in it.
  struct Subset {
    std::string bytes;
    std::array<std::uint16_t, 256> glyphOfCode{};
  };
  Subset subset(const CodesUsed& codes) const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw Failure(failure::outOfMemory, "printing to PDF: no memory to embed the font");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::size_t code = 0; code < codes.size(); ++code) {
      if (codes[code]) hb_set_add(glyphs, glyphs_[code]);
    }
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face_, input);
    hb_subset_input_destroy(input);
    hb_face_t* cut = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
    if (!cut) {
      hb_subset_plan_destroy(plan);
      raiseFontFailure("the font " + family_ + " cannot be embedded");
    }
    Subset subset;
    const hb_map_t* newGlyphs = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (std::size_t code = 0; code < codes.size(); ++code) {
      const hb_codepoint_t glyph = codes[code] ? hb_map_get(newGlyphs, glyphs_[code]) : HB_MAP_VALUE_INVALID;
      subset.glyphOfCode[code] = glyph == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(glyph);
    }
    hb_blob_t* blob = hb_face_reference_blob(cut);
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    subset.bytes.assign(data, length);
    hb_blob_destroy(blob);
    hb_face_destroy(cut);
    hb_subset_plan_destroy(plan);
    return subset;
  }

 private:
  // fontconfig always answers with some font; one of another family, or one
  // that is not monospaced, would not keep the columns, so it counts as none.
  // The spacing is asked of the answer only: fontconfig copies what was asked
  // into the font it answers with.
  static hb_face_t* loadFace(const std::string& family) {
    if (!FcInit()) raiseFontMissing(family + " not found: fontconfig cannot start");
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    FcChar8* file = nullptr;
    int index = 0;
    if (!found || !isMonospacedFamily(found, family) || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
      if (found) FcPatternDestroy(found);
      const bool ours = family == defaultFontFamily;
      raiseFontMissing(family + " not found" + (ours ? " (" + std::string(defaultFontPackage) + ")" : ""));
    }
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    const std::string path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(found);
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) raiseFontMissing(family + " cannot be read from " + path);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
      hb_face_destroy(face);
      raiseFontMissing(family + " cannot be read from " + path);
    }
    return face;
  }

  // A printer without its font cannot print at all: a failure of its own,
  // never mistaken for a missing folder.
  [[noreturn]] static void raiseFontMissing(const std::string& why) {
    throw Failure(failure::deviceUnavailable, "printing to PDF: " + why);
  }

  static bool isMonospacedFamily(FcPattern* font, const std::string& family) {
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch || spacing != FC_MONO) return false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    }
    return false;
  }

  // The box of all the font's glyphs, in font units, from its head table.
  std::array<std::int16_t, 4> boundingBox() const {
    hb_blob_t* head = hb_face_reference_table(face_, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(hb_blob_get_data(head, &length));
    std::array<std::int16_t, 4> box{};
    for (std::size_t i = 0; length >= 44 && i < box.size(); ++i) {
      box[i] = static_cast<std::int16_t>(bytes[36 + 2 * i] << 8 | bytes[37 + 2 * i]);
    }
    hb_blob_destroy(head);
    return box;
  }

  // The font's PostScript name, as a PDF name may hold it.
  std::string postScriptName() const {
    char name[64] = {};
    unsigned int length = sizeof name;
    hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
    std::string kept;
    for (const char c : std::string_view(name, length)) {
      if (c > ' ' && c < 0x7F && !std::strchr("()<>[]{}/%#", c)) kept += c;
    }
    return kept.empty() ? "Mono" : kept;
  }

  std::string family_;
  hb_face_t* face_ = nullptr;
  std::array<hb_codepoint_t, 256> glyphs_{};
  std::string pageStart_;
  std::string width_;
  std::string descriptor_;
  std::string postScriptName_;
};

// One report on its way to a file: the temporary it is written to, and the
// PDF objects written into it as the pages end. Destroyed before it is
// published, it removes the temporary.
//
// The file is written straight from the lines: each page is one content
// stream of one text string a line, compressed as the page ends; the font,
// cut down to the codes the report used, and the page tree follow the last
// page. The buffers of a page are kept for the next one, so that a job
// allocates as it starts and then hardly again, however many its pages.
class PdfJob {
 public:
  // The file is named after the job and the moment it starts; its title is
  // the job's name and its author the company's, as a reader shows them.
  PdfJob(const PdfSettings& settings, const PrinterFont& font, const JobName& name)
      : settings_(settings), font_(font), started_(settings.now()), stem_(pdfFileStem(name, started_)) {
    // The fastest level: a page compresses to a quarter of its text even so.
    compressor_.reset(libdeflate_alloc_compressor(1));
    if (!compressor_) throw Failure(failure::outOfMemory, "printing to PDF: no memory to compress the pages");
    title_ = jobTitle(name);
    company_ = std::string_view(name.company).substr(0, name.company.find_last_not_of(' ') + 1);
    openTemporary();
    buffer_.reserve(bufferSize + bufferSize / 2);
    // The binary comment tells programs that move the file that it is not text.
    emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    startPage();
  }

  ~PdfJob() { abandon(); }
  PdfJob(const PdfJob&) = delete;
  PdfJob& operator=(const PdfJob&) = delete;

  void addLine(std::string_view line) {
    drawLine(line);
    if (++linesOnPage_ == pageLength) endPage();
  }

  // Finishes the file, makes it durable and gives it its final name.
  void finish() {
    if (linesOnPage_ > 0 || pages_ == 0) endPage();
    writeFont();
    writeDocument();
    if (int error = flush()) fail(error, "writing a PDF file in ");
    if (::fsync(descriptor_) < 0) fail(errno, "writing a PDF file in ");
    int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed < 0 && errno != EINTR) fail(errno, "writing a PDF file in ");
    publish();
  }

 private:
  // The objects every file has, by number; the pages' own follow them, two a
  // page, and the font's after the last page.
  enum : int { catalogObject = 1, pageTreeObject, fontObject, informationObject, firstPageObject };

  void openTemporary() {
    const std::string host = hostInFileName();
    removeAbandonedTemporaries(settings_.folder, host);
    for (int attempt = 0;; ++attempt) {
      std::filesystem::path name = settings_.folder / ("." + stem_ + "." + host + "." + std::to_string(::getpid()) +
                                                       "." + std::to_string(attempt) + ".part");
      descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor_ >= 0) {
        temporary_ = name;
        return;
      }
      if (errno != EEXIST || attempt == 100) fail(errno, "making a PDF file in ");
    }
  }

  void startPage() { page_.assign(font_.pageStart()); }

  // A line is one string from its first column to its last character that
  // is not a space, as a line printer prints it, so that a reader copies the
  // line out as it was printed; the font's advance is the column's width.
  void drawLine(std::string_view line) {
    const std::size_t end = line.find_last_not_of(' ') + 1;
    if (end == 0) {
      page_ += "T*\n";
      return;
    }
    appendLiteral(page_, line.substr(0, end), usedCodes_);
    page_ += "'\n";
  }

  void endPage() {
    page_ += "ET\n";
    const int contents = firstPageObject + 2 * pages_;
    writeStream(contents, page_, "");
    beginObject(contents + 1);
    std::string& page = scratch_;
    page.assign("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ");
    appendInteger(page, static_cast<std::uint64_t>(contents));
    page += " 0 R /Resources << /Font << /F1 3 0 R >> >> >>\nendobj\n";
    emit(page);
    ++pages_;
    linesOnPage_ = 0;
    startPage();
    if (writeError_) fail(writeError_, "writing a PDF file in ");
  }

  // The font as a composite font whose one-byte codes are the code page's
  // codes: the codes name its glyphs through a map of code to glyph, and a
  // reader turns them back into text through a map of code to Unicode.
  void writeFont() {
    const PrinterFont::Subset subset = font_.subset(usedCodes_);
    // Six capitals from the codes used tag the name of a font cut down.
    std::uint32_t hash = 2166136261u;
    for (std::size_t code = 0; code < 256; ++code) hash = (hash ^ (usedCodes_[code] ? code + 1 : 0)) * 16777619u;
    std::string name;
    for (int letter = 0; letter < 6; ++letter, hash /= 26) name += static_cast<char>('A' + hash % 26);
    name += '+';
    name += font_.name();

    int next = firstPageObject + 2 * pages_;
    const int descendant = next++, descriptor = next++, fontFile = next++, glyphMap = next++, encoding = next++,
              toUnicode = next++;
    objectCount_ = next;
    const auto reference = [](int object) { return std::to_string(object) + " 0 R"; };

    beginObject(fontObject);
    emit("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding " + reference(encoding) +
         " /DescendantFonts [" + reference(descendant) + "] /ToUnicode " + reference(toUnicode) + " >>\nendobj\n");
    beginObject(descendant);
    emit("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name + " " + std::string(identitySystem) +
         " /FontDescriptor " + reference(descriptor) + " /W [0 255 " + std::string(font_.width()) + "] /CIDToGIDMap " +
         reference(glyphMap) + " >>\nendobj\n");
    beginObject(descriptor);
    emit("<< /Type /FontDescriptor /FontName /" + name + " " + std::string(font_.descriptor()) + " /FontFile2 " +
         reference(fontFile) + " >>\nendobj\n");
    writeStream(fontFile, subset.bytes, " /Length1 " + std::to_string(subset.bytes.size()));

    std::string map;
    for (const std::uint16_t glyph : subset.glyphOfCode) {
      map += static_cast<char>(glyph >> 8);
      map += static_cast<char>(glyph & 0xFF);
    }
    writeStream(glyphMap, map, "");
    writeStream(encoding, codeMap("/CMapName /TarvenCodePage /CMapType 1 def\n",
                                  "1 begincidrange\n<00> <FF> 0\nendcidrange\n"),
                " /Type /CMap /CMapName /TarvenCodePage " + std::string(identitySystem));
    std::vector<unsigned> codes;
    for (unsigned code = 0; code < 256; ++code) {
      if (usedCodes_[code]) codes.push_back(code);
    }
    std::string toText;
    // A map lists at most 100 codes a block.
    for (std::size_t from = 0; from < codes.size(); from += 100) {
      const std::size_t to = std::min(codes.size(), from + 100);
      toText += std::to_string(to - from) + " beginbfchar\n";
      for (std::size_t i = from; i < to; ++i) {
        toText += '<';
        appendHex(toText, codes[i], 2);
        toText += "> <";
        appendHex(toText, codePagePoint(static_cast<std::uint8_t>(codes[i])), 4);
        toText += ">\n";
      }
      toText += "endbfchar\n";
    }
    writeStream(toUnicode, codeMap("/CMapName /TarvenCodePageText def\n/CMapType 2 def\n", toText), "");
  }

  // A CMap program over the one-byte codes with the given mappings.
  static std::string codeMap(std::string_view name, std::string_view mappings) {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> def\n";
    map += name;
    map += "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    map += mappings;
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
  }

  // The page tree, the catalog, the document's information, and the table
  // of where each object starts.
  void writeDocument() {
    std::string& tree = scratch_;
    tree.assign("<< /Type /Pages /Count ");
    appendInteger(tree, static_cast<std::uint64_t>(pages_));
    tree += " /Kids [";
    for (int page = 0; page < pages_; ++page) {
      tree += page % 10 ? " " : "\n";
      appendInteger(tree, static_cast<std::uint64_t>(firstPageObject + 2 * page + 1));
      tree += " 0 R";
    }
    tree += "] >>\nendobj\n";
    beginObject(pageTreeObject);
    emit(tree);
    beginObject(catalogObject);
    emit("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

    // A job's title is letters, digits, hyphens and underscores, nothing that
    // a PDF string would have to escape.
    std::string information = "<< /Title (" + title_ + ")";
    if (!company_.empty()) {
      information += " /Author <FEFF";
      for (const char code : company_) appendHex(information, codePagePoint(static_cast<std::uint8_t>(code)), 4);
      information += '>';
    }
    char when[40];
    std::snprintf(when, sizeof when, " /CreationDate (D:%04d%02d%02d%02d%02d%02d)", started_.date.year,
                  started_.date.month, started_.date.day, started_.hour, started_.minute, started_.second);
    information += when;
    information += " /Creator (TARVEN) >>\nendobj\n";
    beginObject(informationObject);
    emit(information);

    const std::uint64_t table = position();
    std::string& entries = scratch_;
    entries.assign("xref\n0 ");
    appendInteger(entries, static_cast<std::uint64_t>(objectCount_));
    entries += "\n0000000000 65535 f \n";
    for (int object = 1; object < objectCount_; ++object) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[object]));
      entries += entry;
    }
    entries += "trailer\n<< /Size ";
    appendInteger(entries, static_cast<std::uint64_t>(objectCount_));
    entries += " /Root 1 0 R /Info 4 0 R >>\nstartxref\n";
    appendInteger(entries, table);
    entries += "\n%%EOF\n";
    emit(entries);
  }

  static constexpr std::string_view identitySystem =
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

  // A stream object of the bytes, compressed; more is what its dictionary
  // holds besides the length and the filter.
  void writeStream(int object, std::string_view bytes, std::string_view more) {
    compressed_.resize(libdeflate_zlib_compress_bound(compressor_.get(), bytes.size()));
    const std::size_t length =
        libdeflate_zlib_compress(compressor_.get(), bytes.data(), bytes.size(), compressed_.data(), compressed_.size());
    beginObject(object);
    std::string& head = streamHead_;
    head.assign("<< /Length ");
    appendInteger(head, length);
    head += " /Filter /FlateDecode";
    head += more;
    head += " >>\nstream\n";
    emit(head);
    emit(std::string_view(compressed_.data(), length));
    emit("\nendstream\nendobj\n");
  }

  void beginObject(int object) {
    if (offsets_.size() <= static_cast<std::size_t>(object)) offsets_.resize(static_cast<std::size_t>(object) * 2);
    offsets_[static_cast<std::size_t>(object)] = position();
    std::string& head = streamHead_;
    head.clear();
    appendInteger(head, static_cast<std::uint64_t>(object));
    head += " 0 obj\n";
    emit(head);
  }

  std::uint64_t position() const { return written_ + buffer_.size(); }

  // Bytes go to the file in pieces of 64 KiB; once a write has failed,
  // nothing more is written.
  void emit(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= bufferSize && !writeError_) writeError_ = flush();
  }

  [[noreturn]] void fail(int error, const char* whatWasDone) {
    throw Failure(failureCodeForErrno(error), whatWasDone + settings_.folder.string() + ": " + std::strerror(error));
  }

  int flush() {
    if (writeError_) return writeError_;
    const int error = settings_.writeBytes ? settings_.writeBytes(descriptor_, buffer_)
                                           : writeAllBytes(descriptor_, buffer_);
    written_ += buffer_.size();
    buffer_.clear();
    return error;
  }

  // The first free name of STEM.pdf, STEM-2.pdf ...; a name is taken at the
  // rename itself, so that no other file is ever replaced.
  void publish() {
    for (int copy = 1;; ++copy) {
      const std::string suffix = copy == 1 ? "" : "-" + std::to_string(copy);
      const std::filesystem::path name = settings_.folder / (stem_ + suffix + ".pdf");
      if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0 ||
          linkInstead(name)) {
        temporary_.clear();
        return;
      }
      if (errno != EEXIST) fail(errno, "naming the PDF file in ");
    }
  }

  // For file systems that cannot rename without replacing: a hard link is
  // refused when the name is taken too.
  bool linkInstead(const std::filesystem::path& name) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporary_.c_str(), name.c_str()) != 0) return false;
    ::unlink(temporary_.c_str());
    return true;
  }

  // Lets go of the job without publishing it.
  void abandon() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  static constexpr std::size_t bufferSize = 64 * 1024;

  const PdfSettings& settings_;
  const PrinterFont& font_;
  Timestamp started_;
  std::string stem_;
  std::string title_;
  std::string company_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  std::string buffer_;
  std::uint64_t written_ = 0;
  int writeError_ = 0;
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor_{
      nullptr, libdeflate_free_compressor};
  std::string page_;
  std::string compressed_;
  std::string streamHead_;
  std::string scratch_;
  std::vector<std::uint64_t> offsets_ = std::vector<std::uint64_t>(64);
  CodesUsed usedCodes_{};
  int linesOnPage_ = 0;
  int pages_ = 0;
  int objectCount_ = 0;
};

class PdfPort : public PrinterPort {
 public:
  explicit PdfPort(PdfSettings settings) : settings_(std::move(settings)) {}

  void beginJob(const JobName& name) override {
    job_.reset();
    // The font is looked up once and kept for the run.
    if (!font_) font_ = std::make_unique<PrinterFont>(settings_.fontFamily);
    job_ = std::make_unique<PdfJob>(settings_, *font_, name);
  }

  void sendLine(std::string_view line) override {
    try {
      job_->addLine(line);
    } catch (...) {
      job_.reset();
      throw;
    }
  }

  void endJob() override {
    std::unique_ptr<PdfJob> job = std::move(job_);
    job->finish();
  }

 private:
  PdfSettings settings_;
  std::unique_ptr<PrinterFont> font_;
  std::unique_ptr<PdfJob> job_;
};

}  // namespace

Timestamp localTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Timestamp{{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string pdfFileStem(const JobName& name, const Timestamp& time) {
  char when[32];
  std::snprintf(when, sizeof when, "-%04d%02d%02d-%02d%02d%02d", time.date.year, time.date.month, time.date.day,
                time.hour, time.minute, time.second);
  return jobTitle(name) + when;
}

std::unique_ptr<PrinterPort> makePdfPort(PdfSettings settings) {
  return std::make_unique<PdfPort>(std::move(settings));
}

}  // namespace tarven::printing

