/*
 * Runs the validation rules through parameterised tables. Each row pairs a name with a lambda that
 * calls one rule and with the verdict that rule must return, and the row name becomes the test
 * name. Rows sit on both sides of each limit, such as 4096 against 4097 scalars, or a crop ending
 * at 1.0 against one ending at 1.000001. A second table checks canonical_capture_time, giving for
 * each input either its canonical text or no value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "quen/photos/validation.h"

namespace quen::photos {
namespace {

// The lambda runs only inside the test, so each row builds its own input.
struct RuleCase {
  std::string name;
  std::function<bool()> check;
  bool accepted;
};
// Makes gtest print only the case name, since the lambda has no printable form.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Produces n distinct labels, "label 0", "label 1" and so on, which are valid both as metadata
// labels and as photo ids.
std::vector<std::string> labels(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("label " + std::to_string(i));
  return out;
}

// A location with no label and shared scope, valid for any in-range coordinates.
PhotoLocation at(double latitude, double longitude, std::string source = "user") {
  return {latitude, longitude, std::nullopt, {std::move(source), "shared"}};
}

class Rule : public testing::TestWithParam<RuleCase> {};
TEST_P(Rule, Decides) { EXPECT_EQ(GetParam().check(), GetParam().accepted); }
auto case_name = [](const auto& info) { return info.param.name; };

// Lengths count scalars, so 4096 copies of é (8192 bytes) pass. U+3000 trims away and leaves a
// blank id, and U+0085 and DEL are controls. Album ids are limited to 160 bytes including the
// 13-byte prefix, so 147 more bytes pass and 148 fail. Called with one argument, id_batch is
// expected to take 256 ids but refuse 257, an empty batch or a repeated id. Content ids need 64
// lowercase hex digits.
const RuleCase kIds[] = {
    {"PhotoId4096", [] { return rules::photo_id(std::string(4096, 'a')); }, true},
    {"PhotoId4097", [] { return rules::photo_id(std::string(4097, 'a')); }, false},
    {"PhotoId4096Multibyte", [] { return rules::photo_id(repeat("\u00e9", 4096)); }, true},
    {"PhotoIdBlank", [] { return rules::photo_id(" \u3000 "); }, false},
    {"PhotoIdControl", [] { return rules::photo_id("a\u0085b"); }, false},
    {"PhotoIdDelete", [] { return rules::photo_id("a\x7f"); }, false},
    {"AlbumId", [] { return rules::album_id("photos.album:trip-2024_v.1"); }, true},
    {"AlbumIdNoPrefix", [] { return rules::album_id("album:trip"); }, false},
    {"AlbumIdEmptyRest", [] { return rules::album_id("photos.album:"); }, false},
    {"AlbumIdSpace", [] { return rules::album_id("photos.album:my trip"); }, false},
    {"AlbumIdNonAscii", [] { return rules::album_id("photos.album:\u00e9t\u00e9"); }, false},
    {"AlbumId160", [] { return rules::album_id("photos.album:" + std::string(147, 'a')); }, true},
    {"AlbumId161", [] { return rules::album_id("photos.album:" + std::string(148, 'a')); }, false},
    {"Batch256", [] { return rules::id_batch(labels(256)); }, true},
    {"Batch257", [] { return rules::id_batch(labels(257)); }, false},
    {"BatchEmpty", [] { return rules::id_batch({}); }, false},
    {"BatchDuplicate",
     [] {
       // Each id is valid on its own; only the repeat makes the batch fail.
       return rules::id_batch(std::vector<std::string>{"a", "a"});
     },
     false},
    {"BatchInvalidId",
     [] {
       // A blank id fails photo_id, which makes the whole batch fail.
       return rules::id_batch(std::vector<std::string>{"a", " "});
     },
     false},
    {"ContentId", [] { return rules::content_id(std::string(64, 'f')); }, true},
    {"ContentIdUpperCase", [] { return rules::content_id(std::string(64, 'F')); }, false},
    {"ContentId63", [] { return rules::content_id(std::string(63, 'a')); }, false},
};
// case_name turns each row's name into its test name. gtest needs these names to be unique within
// a suite and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ids, Rule, testing::ValuesIn(kIds), case_name);

// Lists hold at most 32 labels. Person labels are measured after trimming, so 128 characters with
// two leading spaces and one trailing space still pass. A canonical time ending in Z passes
// photo_metadata, while the EXIF form fails because it canonicalises to different text.
const RuleCase kLabels[] = {
    {"Labels32", [] { return rules::label_list(labels(32)); }, true},
    {"Labels33", [] { return rules::label_list(labels(33)); }, false},
    {"LabelsDuplicate",
     [] {
       return rules::label_list(std::vector<std::string>{"Ann", "Ann"});
     },
     false},
    {"LabelsDifferInCase",
     [] {
       // Uniqueness compares bytes, so "Ann" and "ann" are both kept.
       return rules::label_list(std::vector<std::string>{"Ann", "ann"});
     },
     true},
    {"LabelBlank", [] { return rules::label_list(std::vector<std::string>{"  "}); }, false},
    {"Label128", [] { return rules::metadata_label(std::string(128, 'x')); }, true},
    {"Label129", [] { return rules::metadata_label(std::string(129, 'x')); }, false},
    {"PersonTrimmedTo128", [] { return rules::person_label("  " + std::string(128, 'x') + " "); },
     true},
    {"Person129", [] { return rules::person_label(std::string(129, 'x')); }, false},
    {"PersonControl", [] { return rules::person_label("A\tB"); }, false},
    {"Name256", [] { return rules::name(std::string(256, 'n')); }, true},
    {"Name257", [] { return rules::name(std::string(257, 'n')); }, false},
    {"NameNewline", [] { return rules::name("a\nb"); }, false},
    {"MetadataCanonicalTime",
     [] { return rules::photo_metadata("F", {}, {}, std::string("2024-05-06T07:08:09Z")); }, true},
    {"MetadataTimeNotCanonical",
     [] { return rules::photo_metadata("F", {}, {}, std::string("2024:05:06 07:08:09")); }, false},
    {"MetadataBlankFolder", [] { return rules::photo_metadata(std::string(""), {}, {}, {}); },
     false},
};
INSTANTIATE_TEST_SUITE_P(Labels, Rule, testing::ValuesIn(kLabels), case_name);

// Bounds are inclusive, so both poles and ±180 pass, and anything a millionth of a degree beyond
// them fails. NaN, infinity and any source other than user, map, exif or device also fail.
const RuleCase kLocations[] = {
    {"NorthPoleAndDateLine", [] { return rules::shared_location(at(90, -180)); }, true},
    {"SouthPole", [] { return rules::shared_location(at(-90, 180)); }, true},
    {"PastNorthPole", [] { return rules::shared_location(at(90.000001, 0)); }, false},
    {"PastSouthPole", [] { return rules::shared_location(at(-90.000001, 0)); }, false},
    {"PastDateLine", [] { return rules::shared_location(at(0, 180.000001)); }, false},
    {"NotANumber", [] { return rules::shared_location(at(std::nan(""), 0)); }, false},
    {"Infinite", [] { return rules::shared_location(at(0, INFINITY)); }, false},
    {"MapSource", [] { return rules::shared_location(at(1, 1, "map")); }, true},
    {"UnknownSource", [] { return rules::shared_location(at(1, 1, "gps")); }, false},
    {"PrivateScope",
     [] {
       // Every other part of the location is valid, so only the private scope makes it fail.
       auto l = at(1, 1);
       l.provenance.scope = "private";
       return rules::shared_location(l);
     },
     false},
    {"BlankLabel",
     [] {
       auto l = at(1, 1);
       l.label = " ";
       return rules::shared_location(l);
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Locations, Rule, testing::ValuesIn(kLocations), case_name);

// Crops are fractions of the image. Width and height must be above zero, and x+w and y+h may reach
// 1.0 but not go past it.
const RuleCase kCrops[] = {
    {"WholeImage",
     [] {
       return rules::crop({0, 0, 1, 1});
     },
     true},
    {"TouchesRightEdge",
     [] {
       // Both 0.5+0.5 and 0.25+0.75 give exactly 1.0, which is allowed.
       return rules::crop({0.5, 0.25, 0.5, 0.75});
     },
     true},
    {"PastRightEdge",
     [] {
       // 0.5+0.6 gives 1.1, which is past the right edge.
       return rules::crop({0.5, 0.5, 0.6, 0.4});
     },
     false},
    {"PastBottomEdge",
     [] {
       // 0.5+0.500001 gives 1.000001, just past the bottom edge.
       return rules::crop({0, 0.5, 0.5, 0.500001});
     },
     false},
    {"ZeroWidth",
     [] {
       return rules::crop({0, 0, 0, 1});
     },
     false},
    {"NegativeX",
     [] {
       return rules::crop({-0.1, 0, 0.5, 0.5});
     },
     false},
    {"NotANumber",
     [] {
       // NaN fails the finiteness check before any range test runs.
       return rules::crop({0, 0, std::nan(""), 1});
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Crops, Rule, testing::ValuesIn(kCrops), case_name);

// Builds a provenance with shared scope and the other text fields left empty. For local-vision it
// also fills in the engine, a model id and a 40-digit uppercase revision so that the vision rule
// passes, which shows that uppercase hex is allowed in revisions.
AnalysisProvenance prov(std::string source) {
  AnalysisProvenance p{std::move(source), "", "", "", "", "", "shared"};
  if (p.source == "local-vision") {
    p.engine = "quen-vision";
    p.model_id = "m";
    p.model_revision = std::string(40, 'A');
  }
  return p;
}
// Only the OCR text and the main provenance are set, so empty text leaves the analysis with no
// content and no component provenance to excuse that.
ImageAnalysis with_text(std::string text, std::string source = "user") {
  ImageAnalysis a;
  a.ocr_text = std::move(text);
  a.provenance = prov(std::move(source));
  return a;
}

// OCR text is capped at 32768 scalars and may keep tab, CR and LF but no other control character.
// 64 object labels pass and 65 fail, and the language may hold at most 16 characters.
const RuleCase kAnalysis[] = {
    {"UserText", [] { return rules::analysis(with_text("hi")); }, true},
    {"Text32768", [] { return rules::analysis(with_text(std::string(32768, 'x'))); }, true},
    {"Text32769", [] { return rules::analysis(with_text(std::string(32769, 'x'))); }, false},
    {"TextKeepsLineBreaksAndTabs", [] { return rules::analysis(with_text("a\tb\r\nc")); }, true},
    {"TextOtherControl", [] { return rules::analysis(with_text("a\x01")); }, false},
    {"EmptyWithoutComponent", [] { return rules::analysis(with_text("")); }, false},
    {"EmptyWithVisionComponent",
     [] {
       // The text is empty, but a vision component provenance is present, so the analysis passes.
       auto a = with_text("");
       a.vision_provenance = prov("local-description");
       return rules::analysis(a);
     },
     true},
    {"VisionNeedsItsEngine",
     [] {
       // local-vision with any engine other than quen-vision is refused.
       auto a = with_text("x");
       a.provenance = prov("local-vision");
       a.provenance.engine = "other";
       return rules::analysis(a);
     },
     false},
    {"Vision", [] { return rules::analysis(with_text("x", "local-vision")); }, true},
    {"RevisionOf41",
     [] {
       // 41 digits is neither 40 nor 64.
       auto a = with_text("x");
       a.provenance.model_revision = std::string(41, 'a');
       return rules::analysis(a);
     },
     false},
    {"OcrComponentFromDescription",
     [] {
       // local-description is a valid provenance but not an allowed OCR source.
       auto a = with_text("x");
       a.ocr_provenance = prov("local-description");
       return rules::analysis(a);
     },
     false},
    {"Objects64",
     [] {
       auto a = with_text("x");
       a.objects = labels(64);
       return rules::analysis(a);
     },
     true},
    {"Objects65",
     [] {
       auto a = with_text("x");
       a.objects = labels(65);
       return rules::analysis(a);
     },
     false},
    {"ContentNotAnId",
     [] {
       // Content must be either empty or a 64-digit lowercase hex id.
       auto a = with_text("x");
       a.provenance.content = "abc";
       return rules::analysis(a);
     },
     false},
    {"Language17",
     [] {
       auto a = with_text("x");
       a.provenance.language = std::string(17, 'e');
       return rules::analysis(a);
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Analysis, Rule, testing::ValuesIn(kAnalysis), case_name);

// ---- canonical capture time ----------------------------------------------------------------

struct TimeCase {
  std::string name;
  std::string input;
  // No value means the input must be refused.
  std::optional<std::string> canonical;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
class CaptureTime : public testing::TestWithParam<TimeCase> {};
TEST_P(CaptureTime, Canonicalises) {
  EXPECT_EQ(rules::canonical_capture_time(GetParam().input), GetParam().canonical);
}

// EXIF colons and a space in place of T are normalised, +00:00 and -00:00 become Z, and other
// offsets stay as written. A fraction needs one to nine digits, and minutes without seconds are
// kept only when no zone follows. Dates are checked against the calendar, with 2000 a leap year
// but 1900 and 2100 not. Hour 24, second 60, a lowercase t, one-digit fields, non-ASCII and
// control characters, an empty input and a 129-character input are refused.
const TimeCase kTimes[] = {
    {"ExifColons", "2024:05:06 07:08:09", "2024-05-06T07:08:09"},
    {"SpaceForT", "2024-05-06 07:08:09", "2024-05-06T07:08:09"},
    {"ZoneZ", "2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
    {"PlusZero", "2024-05-06T07:08:09+00:00", "2024-05-06T07:08:09Z"},
    {"MinusZero", "2024-05-06T07:08:09-00:00", "2024-05-06T07:08:09Z"},
    {"OtherZoneKept", "2024-05-06T07:08:09.5+02:30", "2024-05-06T07:08:09.5+02:30"},
    {"NegativeZoneKept", "2024-05-06T07:08:09-11:00", "2024-05-06T07:08:09-11:00"},
    {"ZoneHour24", "2024-05-06T07:08:09+24:00", std::nullopt},
    {"ZoneMinute60", "2024-05-06T07:08:09+01:60", std::nullopt},
    {"FractionOneDigit", "2024-05-06T07:08:09.1", "2024-05-06T07:08:09.1"},
    {"FractionNineDigits", "2024-05-06T07:08:09.123456789Z", "2024-05-06T07:08:09.123456789Z"},
    {"FractionTenDigits", "2024-05-06T07:08:09.1234567890", std::nullopt},
    {"FractionEmpty", "2024-05-06T07:08:09.", std::nullopt},
    {"FractionNotDigits", "2024-05-06T07:08:09.5a", std::nullopt},
    {"DateOnly", "2024-05-06", "2024-05-06"},
    {"ExifDateOnly", "2024:05:06", "2024-05-06"},
    {"LeapDay2024", "2024-02-29", "2024-02-29"},
    {"LeapDay2000", "2000-02-29", "2000-02-29"},
    {"NoLeapDay1900", "1900-02-29", std::nullopt},
    {"NoLeapDay2100", "2100-02-29", std::nullopt},
    {"NoLeapDay2023", "2023-02-29", std::nullopt},
    {"April31", "2024-04-31", std::nullopt},
    {"Month13", "2024-13-01", std::nullopt},
    {"Day0", "2024-01-00", std::nullopt},
    {"MinutesWithoutZone", "2024-05-06T07:08", "2024-05-06T07:08"},
    {"MinutesWithZoneZ", "2024-05-06T07:08Z", std::nullopt},
    {"MinutesWithOffset", "2024-05-06T07:08+01:00", std::nullopt},
    {"Hour24", "2024-05-06T24:00:00", std::nullopt},
    {"Second60", "2024-05-06T23:59:60", std::nullopt},
    {"LowerCaseT", "2024-05-06t07:08:09", std::nullopt},
    {"OneDigitHour", "2024-05-06T7:08:09", std::nullopt},
    {"TooLong", "2024-05-06T07:08:09." + std::string(110, '1'), std::nullopt},
    {"Length129", std::string(129, '1'), std::nullopt},
    {"NonAscii", "2024-05-06T07:08:09\u00a0", std::nullopt},
    {"Control", "2024-05-06\t07:08:09", std::nullopt},
    {"Empty", "", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Cases, CaptureTime, testing::ValuesIn(kTimes),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quen::photos
