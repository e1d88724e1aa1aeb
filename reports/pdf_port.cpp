#include "reports/pdf_port.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "ui/code_page.h"
#include "ui/failure.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a little of the configuration it parses at start for as
// long as the process runs, where the leak checker of a sanitized build sees
// it as lost; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace tarven::reports {

namespace {

// The page of a line printer on US Letter, in PDF points (1/72 inch).
constexpr double pageWidth = 8.5 * 72;
constexpr double pageHeight = 11 * 72;
constexpr double lineHeight = 72.0 / 6;
constexpr double columnWidth = 72.0 / 10;
constexpr int columnsOnPage = 80;
constexpr double leftMargin = (pageWidth - columnsOnPage * columnWidth) / 2;
static_assert(pageLength * lineHeight == pageHeight, "66 lines fill the page");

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

[[noreturn]] void raiseCairoFailure(cairo_status_t status, const std::string& whatWasDone) {
  const int code = status == CAIRO_STATUS_NO_MEMORY ? failure::outOfMemory : failure::deviceIoError;
  throw Failure(code, whatWasDone + ": " + cairo_status_to_string(status));
}

// The monospaced font at the size whose advance is one column, with the glyph
// of every code page 437 code.
class PrinterFont {
 public:
  explicit PrinterFont(const std::string& family) {
    cairo_font_face_t* face = findFace(family);
    font_ = scaledFont(face, 1.0);
    // Any monospaced font fills the grid: its size is set by its advance.
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(font_, "M", &extents);
    cairo_scaled_font_destroy(font_);
    font_ = scaledFont(face, extents.x_advance > 0 ? columnWidth / extents.x_advance : lineHeight);
    cairo_font_face_destroy(face);
    if (cairo_status_t status = cairo_scaled_font_status(font_)) {
      cairo_scaled_font_destroy(font_);
      raiseCairoFailure(status, "loading the font " + family);
    }
    cairo_font_extents_t fontExtents;
    cairo_scaled_font_extents(font_, &fontExtents);
    // The glyphs sit as high in the line as their descent allows.
    baseline_ = lineHeight - fontExtents.descent;
    for (int code = 0; code < 256; ++code) {
      glyphs_[static_cast<std::size_t>(code)] = glyphOf(ui::codePageText(static_cast<std::uint8_t>(code)));
    }
  }
  ~PrinterFont() { cairo_scaled_font_destroy(font_); }
  PrinterFont(const PrinterFont&) = delete;
  PrinterFont& operator=(const PrinterFont&) = delete;

  cairo_scaled_font_t* font() const { return font_; }
  double baseline() const { return baseline_; }
  unsigned long glyph(unsigned char code) const { return glyphs_[code]; }

 private:
  // fontconfig always answers with some font; one of another family, or one
  // that is not monospaced, would not keep the columns, so it counts as none.
  // The spacing is asked of the answer only: fontconfig copies what was asked
  // into the font it answers with.
  static cairo_font_face_t* findFace(const std::string& family) {
    if (!FcInit()) raiseFontMissing(family + " not found: fontconfig cannot start");
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!found || !isMonospacedFamily(found, family)) {
      if (found) FcPatternDestroy(found);
      const bool ours = family == defaultFontFamily;
      raiseFontMissing(family + " not found" + (ours ? " (" + std::string(defaultFontPackage) + ")" : ""));
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(found);
    FcPatternDestroy(found);
    if (cairo_status_t status = cairo_font_face_status(face)) {
      cairo_font_face_destroy(face);
      raiseCairoFailure(status, "loading the font " + family);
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

  static cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, double size) {
    cairo_matrix_t fontMatrix, identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics, so that the advance scales exactly with the size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
    cairo_font_options_destroy(options);
    return font;
  }

  unsigned long glyphOf(std::string_view text) const {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    unsigned long index = 0;
    if (cairo_scaled_font_text_to_glyphs(font_, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
      index = glyphs[0].index;
    }
    cairo_glyph_free(glyphs);
    return index;
  }

  cairo_scaled_font_t* font_ = nullptr;
  double baseline_ = 0;
  std::array<unsigned long, 256> glyphs_{};
};

// One report on its way to a file: the temporary it is written to, and the
// PDF surface that writes it. Destroyed before it is published, it removes
// the temporary.
class PdfJob {
 public:
  // The file is named after the job and the moment it starts; its title is
  // the job's name and its author the company's, as a reader shows them.
  PdfJob(const PdfSettings& settings, const PrinterFont& font, const JobName& name)
      : settings_(settings), font_(font), stem_(pdfFileStem(name, settings.now())) {
    openTemporary();
    try {
      surface_ = cairo_pdf_surface_create_for_stream(&PdfJob::writeFromCairo, this, pageWidth, pageHeight);
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, jobTitle(name).c_str());
      const std::string_view company = std::string_view(name.company).substr(0, name.company.find_last_not_of(' ') + 1);
      if (!company.empty()) {
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR, ui::codePageToUtf8(company).c_str());
      }
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "TARVEN");
      context_ = cairo_create(surface_);
      cairo_set_scaled_font(context_, font_.font());
      check("starting a PDF file in ");
    } catch (...) {
      abandon();
      throw;
    }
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
    if (linesOnPage_ > 0) endPage();
    cairo_destroy(context_);
    context_ = nullptr;
    cairo_surface_finish(surface_);
    check("finishing a PDF file in ");
    releaseCairo();
    if (int error = flush()) fail(error, "writing a PDF file in ");
    if (::fsync(descriptor_) < 0) fail(errno, "writing a PDF file in ");
    int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed < 0 && errno != EINTR) fail(errno, "writing a PDF file in ");
    publish();
  }

 private:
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

  // Each glyph is placed on its own column, so that the columns hold
  // whatever the font's advances are; a line runs from its first character
  // that is not a space to its last. A page's glyphs go to cairo in one run
  // when the page ends, which costs far less than one run a line.
  void drawLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    const std::size_t last = line.find_last_not_of(' ');
    const double baseline = linesOnPage_ * lineHeight + font_.baseline();
    for (std::size_t column = first; column <= last; ++column) {
      const auto code = static_cast<unsigned char>(line[column]);
      const std::string_view shown = ui::codePageText(code);
      glyphs_.push_back({font_.glyph(code), leftMargin + static_cast<double>(column) * columnWidth, baseline});
      clusters_.push_back({static_cast<int>(shown.size()), 1});
      text_ += shown;
    }
  }

  void endPage() {
    cairo_show_text_glyphs(context_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t{});
    glyphs_.clear();
    clusters_.clear();
    text_.clear();
    // Shown explicitly, so that a page of blank lines is a page too.
    cairo_show_page(context_);
    linesOnPage_ = 0;
    check("writing a PDF file in ");
  }

  // A failed write is named by its error; anything else that stops cairo by
  // cairo's own words.
  void check(const char* whatWasDone) {
    if (writeError_) fail(writeError_, whatWasDone);
    cairo_status_t status = context_ ? cairo_status(context_) : CAIRO_STATUS_SUCCESS;
    if (!status) status = cairo_surface_status(surface_);
    if (status) raiseCairoFailure(status, whatWasDone + settings_.folder.string());
  }

  [[noreturn]] void fail(int error, const char* whatWasDone) {
    throw Failure(failureCodeForErrno(error), whatWasDone + settings_.folder.string() + ": " + std::strerror(error));
  }

  static cairo_status_t writeFromCairo(void* closure, const unsigned char* data, unsigned int length) {
    auto& job = *static_cast<PdfJob*>(closure);
    if (job.discarding_ || job.writeError_) return CAIRO_STATUS_WRITE_ERROR;
    job.buffer_.append(reinterpret_cast<const char*>(data), length);
    if (job.buffer_.size() >= bufferSize) job.writeError_ = job.flush();
    return job.writeError_ ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
  }

  int flush() {
    if (writeError_) return writeError_;
    const int error = settings_.writeBytes ? settings_.writeBytes(descriptor_, buffer_)
                                           : writeAllBytes(descriptor_, buffer_);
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

  // Lets go of the job without publishing it. Whatever cairo still writes
  // on its way out goes nowhere.
  void abandon() {
    discarding_ = true;
    releaseCairo();
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  void releaseCairo() {
    if (context_) cairo_destroy(context_);
    context_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }

  static constexpr std::size_t bufferSize = 64 * 1024;

  const PdfSettings& settings_;
  const PrinterFont& font_;
  std::string stem_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  std::string buffer_;
  int writeError_ = 0;
  bool discarding_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  int linesOnPage_ = 0;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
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

}  // namespace tarven::reports
