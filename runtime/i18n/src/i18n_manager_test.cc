#include <gtest/gtest.h>

#include "quen/i18n/i18n_manager.h"

namespace quen::i18n {
namespace {

TEST(I18nManager, LooksUpByKeyWithLanguageAndDefaultFallback) {
  I18nManager manager;
  ASSERT_TRUE(manager.init("en-US"));
  auto added = manager.add_resource("en-US",
                                    "# photos\n"
                                    "photos-timeline = Timeline\n"
                                    "\n"
                                    "photos-photographs = photographs\r\n"
                                    "equation = a = b");
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(*added, 3u);
  ASSERT_TRUE(manager.add_resource("fr", "photos-timeline = Chronologie"));
  EXPECT_EQ(manager.lookup("photos-timeline"), "Timeline");
  EXPECT_EQ(manager.lookup("fr-CA", "photos-timeline"), "Chronologie");
  EXPECT_EQ(manager.lookup("fr-CA", "photos-photographs"), "photographs");
  EXPECT_EQ(manager.lookup("en-US", "equation"), "a = b");
  EXPECT_EQ(manager.lookup("en-US", "photos-photographs"), "photographs") << "CR is not text";
}

TEST(I18nManager, SaysWhatIsMissing) {
  I18nManager manager;
  auto before_init = manager.add_resource("en-US", "a = b");
  ASSERT_FALSE(before_init);
  EXPECT_EQ(before_init.error().message(), "the localisation manager is not initialised");
  ASSERT_TRUE(manager.init("en-US"));
  EXPECT_FALSE(manager.init("fr"));
  auto missing = manager.lookup("de-DE", "photos-tags");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Missing{"de-DE", "photos-tags"}));
  EXPECT_EQ(missing.error().message(), "no \"de-DE\" text for \"photos-tags\"");
}

TEST(I18nManager, MalformedResourcesAddNothing) {
  I18nManager manager;
  ASSERT_TRUE(manager.init("en-US"));
  struct Case {
    std::string text;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"a = 1\nb=2", "line 2 of the en-US resource is not \"key = value\""},
           {" = value", "line 1 of the en-US resource is not \"key = value\""},
           {"a = 1\na = 2", "line 2 of the en-US resource repeats the key \"a\""},
       }) {
    auto added = manager.add_resource("en-US", c.text);
    ASSERT_FALSE(added) << c.text;
    EXPECT_EQ(added.error().message(), c.message);
  }
  EXPECT_FALSE(manager.lookup("a")) << "nothing of a refused resource is kept";
}

}  // namespace
}  // namespace quen::i18n
