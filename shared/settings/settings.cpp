#include "shared/settings/settings.h"

#include <cassert>
#include <mutex>
#include <type_traits>
#include <utility>

#include "shared/core/files.h"

namespace {

// Walks the fields of a record one after another, little-endian, writing
// them to an image or reading them from one, and checks that each lands at
// its documented offset.
template <bool Writing>
class ImageCursor {
  using Byte = std::conditional_t<Writing, std::uint8_t, const std::uint8_t>;
  template <class T>
  using Ref = std::conditional_t<Writing, const T&, T&>;

 public:
  explicit ImageCursor(std::span<Byte> image) : image_(image) {}

  ImageCursor& At(std::size_t offset) {
    assert(pos_ == offset);
    (void)offset;
    return *this;
  }
  void U8(Ref<std::uint8_t> v) {
    if constexpr (Writing)
      image_[pos_] = v;
    else
      v = image_[pos_];
    ++pos_;
  }
  void U16(Ref<std::uint16_t> v) { Integer<std::uint16_t>(v); }
  void I32(Ref<std::int32_t> v) { Integer<std::int32_t>(v); }
  template <std::size_t N>
  void Bytes(Ref<std::array<std::uint8_t, N>> bytes) {
    for (auto& b : bytes) U8(b);
  }
  template <std::size_t N>
  void Text(Ref<FixedText<N>> text) {
    for (auto& c : text.bytes) {
      std::uint8_t b = static_cast<std::uint8_t>(c);
      U8(b);
      if constexpr (!Writing) c = static_cast<char>(b);
    }
  }
  void Font(Ref<LayoutFont> f) {
    Text<32>(f.face);
    U16(f.size);
    U8(f.style);
  }

 private:
  template <class T>
  void Integer(Ref<T> v) {
    using U = std::make_unsigned_t<T>;
    if constexpr (Writing) {
      const auto u = static_cast<U>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i)
        image_[pos_ + i] = static_cast<std::uint8_t>(u >> (8 * i));
    } else {
      U u = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (U(image_[pos_ + i]) << (8 * i)));
      v = static_cast<T>(u);
    }
    pos_ += sizeof(T);
  }

  std::span<Byte> image_;
  std::size_t pos_ = 0;
};

// Margins and page size, common to both layouts.
template <class Io, class Layout>
void PageFields(Io& io, Layout& l) {
  io.I32(l.leftMargin);
  io.I32(l.rightMargin);
  io.I32(l.topMargin);
  io.I32(l.bottomMargin);
  io.I32(l.pageWidth);
  io.I32(l.pageHeight);
}

template <class Io, class Layout>
void PrintLayoutFields(Io& io, Layout& l) {
  io.I32(l.reserved);
  PageFields(io, l);
  io.Font(l.font);
}

template <class Io, class Layout>
void PayslipLayoutFields(Io& io, Layout& l) {
  PageFields(io, l);
  io.I32(l.frameWidth);
  io.I32(l.blankLines);
  io.Font(l.mainFont);
  io.Font(l.namesFont);
}

template <class Io, class Config>
void SalariesFields(Io& io, Config& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).U16(c.serverPort);
  io.At(3).template Text<260>(c.serverHost);
  io.At(263).U8(c.payrollEditorPage);
  io.At(264).U16(c.firstStartYear);
  io.At(266).U8(c.reserved266);
  io.At(267).U16(c.payslipSortMode);
  io.At(269).template Bytes<2>(c.reserved269);
  PrintLayoutFields(io.At(271), c.textPageLayout);
  PayslipLayoutFields(io.At(334), c.payslipLayout);
  PayslipLayoutFields(io.At(436), c.recapLayout);
  io.At(538).I32(c.recapView);
  io.At(542).I32(c.bankChoice);
  io.At(546).I32(c.bankPaymentKind);
  io.At(550).template Text<260>(c.bankFileName);
  io.At(810).I32(c.absenceBaseFlag);
  io.At(814).I32(c.cardZeroingFlag);
  io.At(818).I32(c.reserved818);
  io.At(822).template Bytes<44>(c.reserved822);
  io.At(866).template Text<260>(c.wordPath);
  io.At(1126);
  for (auto& rate : c.lecturerRates) io.template Text<128>(rate);
  io.At(1766).U8(c.passwordAccess);
  io.At(SalariesConfig::kSize);
}

template <class Io, class Config>
void CalculationsFields(Io& io, Config& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).I32(c.nightWorkRate);
  io.At(5).template Bytes<59>(c.reserved5);
  io.At(CalculationsConfig::kSize);
}

LayoutFont Courier(std::uint16_t size) {
  LayoutFont f;
  f.face.assign("Courier");
  f.size = size;
  f.style = 0;
  return f;
}

PayslipLayout DefaultPayslipLayout() {
  PayslipLayout l;
  l.leftMargin = l.rightMargin = l.topMargin = l.bottomMargin = 2;
  l.pageWidth = 80;
  l.pageHeight = 60;
  l.frameWidth = 3;
  l.blankLines = 2;
  l.mainFont = Courier(10);
  l.namesFont = Courier(12);
  return l;
}

std::recursive_mutex& SinkLock() {
  static std::recursive_mutex lock;
  return lock;
}

SettingsSaveFailureSink& Sink() {
  static SettingsSaveFailureSink sink;
  return sink;
}

bool SaveImage(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (WriteFileAtomic(path, bytes)) return true;
  SettingsSaveFailureSink sink;
  {
    std::lock_guard guard(SinkLock());
    sink = Sink();
  }
  if (sink) sink(path);
  return false;
}

}  // namespace

std::array<std::uint8_t, SalariesConfig::kSize> EncodeSalariesConfig(const SalariesConfig& config) {
  std::array<std::uint8_t, SalariesConfig::kSize> out{};
  ImageCursor<true> io(out);
  SalariesFields(io, config);
  return out;
}

SalariesConfig DecodeSalariesConfig(std::span<const std::uint8_t, SalariesConfig::kSize> bytes) {
  SalariesConfig config;
  ImageCursor<false> io(bytes);
  SalariesFields(io, config);
  return config;
}

std::array<std::uint8_t, CalculationsConfig::kSize> EncodeCalculationsConfig(
    const CalculationsConfig& config) {
  std::array<std::uint8_t, CalculationsConfig::kSize> out{};
  ImageCursor<true> io(out);
  CalculationsFields(io, config);
  return out;
}

CalculationsConfig DecodeCalculationsConfig(
    std::span<const std::uint8_t, CalculationsConfig::kSize> bytes) {
  CalculationsConfig config;
  ImageCursor<false> io(bytes);
  CalculationsFields(io, config);
  return config;
}

SalariesConfig& CurrentSalariesConfig() {
  static SalariesConfig config;
  return config;
}

CalculationsConfig& CurrentCalculationsConfig() {
  static CalculationsConfig config;
  return config;
}

std::filesystem::path GetSalariesConfigPath() {
  return FindDataFile(GetProgramFolder(), "Salaries.cfg");
}

std::filesystem::path GetCalculationsConfigPath() {
  return FindDataFile(GetProgramFolder(), "Calculations.cfg");
}

void SetDefaultSalariesConfig() {
  SalariesConfig& c = CurrentSalariesConfig();
  c = SalariesConfig{};

  PrintLayout& a = c.textPageLayout;
  a.leftMargin = a.rightMargin = a.topMargin = a.bottomMargin = 2;
  a.pageWidth = 80;
  a.pageHeight = 60;
  a.font = Courier(100);

  c.payslipLayout = DefaultPayslipLayout();
  c.recapLayout = DefaultPayslipLayout();
  c.recapView = 1;
  c.absenceBaseFlag = 1;
  c.cardZeroingFlag = 1;
  c.reserved818 = 1;
  c.lecturerRates[0].assign("7.20");
  c.lecturerRates[1].assign("6.00");
  c.lecturerRates[2].assign("5.40");
  c.lecturerRates[3].assign("7.20");
}

void LoadCalculationsConfig() {
  CurrentCalculationsConfig() = CalculationsConfig{};
  std::array<std::uint8_t, CalculationsConfig::kSize> bytes{};
  if (ReadFilePrefix(GetCalculationsConfigPath(), bytes) == bytes.size())
    CurrentCalculationsConfig() = DecodeCalculationsConfig(bytes);
}

void LoadSalariesConfig() {
  LoadCalculationsConfig();
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  if (ReadFilePrefix(GetSalariesConfigPath(), bytes) == bytes.size())
    CurrentSalariesConfig() = DecodeSalariesConfig(bytes);
  else
    SetDefaultSalariesConfig();
}

bool SaveCalculationsConfig() {
  return SaveImage(GetCalculationsConfigPath(),
                   EncodeCalculationsConfig(CurrentCalculationsConfig()));
}

bool SaveSalariesConfig() {
  return SaveImage(GetSalariesConfigPath(), EncodeSalariesConfig(CurrentSalariesConfig()));
}

void SetSettingsSaveFailureSink(SettingsSaveFailureSink sink) {
  std::lock_guard guard(SinkLock());
  Sink() = std::move(sink);
}

bool SaveSettingsFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return SaveImage(path, bytes);
}
