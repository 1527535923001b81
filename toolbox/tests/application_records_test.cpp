/*
 * Checks how the application records read and write JSON. It covers per-key defaults for missing
 * or ill-typed values, exact key names, round trips that keep every field, and sizes nested under
 * two keys.
 */
#include "toolbox/utility_structs/js_cef_window_info.h"
#include "toolbox/utility_structs/profile_info.h"
#include "toolbox/utility_structs/tone_info.h"
#include "toolbox/utility_structs/user_config.h"
#include "toolbox/utility_structs/window_info.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace toolbox::utility_structs;

TEST(ProfileInfo, RestaurantNamesKeepOneEntryPerElement)
{
    const ProfileInfo profile
        = ProfileInfo::fromJson(QStringLiteral(R"({"id": 2, "restaurantNames": ["s", 5, null, {"a": 1}]})"));
    EXPECT_EQ(profile.restaurantNames, (QStringList { "s", "", "", "" }));
    EXPECT_EQ(profile.id, 2);
    // A string where an array is expected leaves the list empty rather than holding one name.
    EXPECT_TRUE(
        ProfileInfo::fromJson(QStringLiteral(R"({"restaurantNames": "s"})")).restaurantNames.isEmpty());
}

TEST(ProfileInfo, RoundTrip)
{
    ProfileInfo profile;
    profile.isUsing = true;
    profile.id = 7;
    profile.username = QStringLiteral("merchant");
    // A non-ASCII name and an empty entry both have to survive the trip.
    profile.restaurantNames = QStringList { QString::fromUtf8("\xe5\xba\x97"), QString() };
    profile.imageUrl = QStringLiteral("https://example.invalid/a.png");
    profile.ksid = QStringLiteral("k");
    profile.mobile = QStringLiteral("138");
    const ProfileInfo back = ProfileInfo::fromJson(profile.toJson());
    EXPECT_EQ(back.toJson(), profile.toJson());
    EXPECT_EQ(back.restaurantNames, profile.restaurantNames);
    EXPECT_EQ(back.ksid, QStringLiteral("k"));
    // QJsonObject lists keys in sorted order, so this pins down the exact set of keys written.
    EXPECT_EQ(QJsonDocument::fromJson(profile.toJson().toUtf8()).object().keys(),
        (QStringList { "id", "imageUrl", "isUsing", "ksid", "mobile", "restaurantNames", "username" }));
}

TEST(UserConfig, DefaultsAndExactKeyNames)
{
    // A key spelled unlike the record's own is ignored, so every field keeps its default, as
    // checked here for several of them.
    const UserConfig config = UserConfig::fromJson(QStringLiteral(R"({"isDevelopModeEnabled": true})"));
    EXPECT_TRUE(config.isLaunchAfterSystemStartupEnabled);
    EXPECT_FALSE(config.isDevelopModelEnable);
    EXPECT_EQ(config.closeButtonAction, QStringLiteral("ask"));
    EXPECT_EQ(config.printerSettingsMode, QStringLiteral("basis"));
    UserConfig changed;
    changed.isDevelopModelEnable = true;
    changed.closeButtonAction = QStringLiteral("close");
    EXPECT_EQ(UserConfig::fromJson(changed.toJson()).toJson(), changed.toJson());
    EXPECT_TRUE(UserConfig::fromJson(changed.toJson()).isDevelopModelEnable);
}

TEST(WindowInfo, DefaultsAndSingleMember)
{
    // Empty text, which is not JSON at all, and an empty object both give the defaults.
    for (const char* text : { "", "{}" }) {
        const WindowInfo window = WindowInfo::fromJson(QString::fromUtf8(text));
        EXPECT_FALSE(window.maximize);
        EXPECT_EQ(window.x, 0);
        EXPECT_EQ(window.y, 0);
        EXPECT_EQ(window.width, 1008);
        EXPECT_EQ(window.height, 665);
        EXPECT_EQ(window.zoom_level, 100);
    }
    // Giving one key changes only its field; the others keep their defaults.
    const WindowInfo wide = WindowInfo::fromJson(QStringLiteral(R"({"width": 1200})"));
    EXPECT_EQ(wide.width, 1200);
    EXPECT_EQ(wide.height, 665);
    EXPECT_EQ(WindowInfo::fromJson(wide.toJson()).toJson(), wide.toJson());
}

TEST(ToneInfo, IdMustBeANumber)
{
    // A number written as a string is not accepted, so id keeps its default of -1.
    EXPECT_EQ(ToneInfo::fromJson(QStringLiteral(R"({"id": "3", "name": "bell"})")).id, -1);
    ToneInfo tone;
    tone.id = 2;
    tone.filepath = QStringLiteral("/x/2.wav");
    const ToneInfo back = ToneInfo::fromJson(tone.toJson());
    EXPECT_EQ(back.id, 2);
    EXPECT_EQ(back.filepath, tone.filepath);
}

TEST(JsCefWindowInfo, SizesAlongTwoKeyPaths)
{
    const JsCefWindowInfo partial
        = JsCefWindowInfo::fromJson(QStringLiteral(R"({"fixSize": {"width": 800}})"));
    EXPECT_EQ(partial.fixSize.width, 800);
    EXPECT_EQ(partial.fixSize.height, 500);
    EXPECT_EQ(partial.minSize.width, 300);
    EXPECT_EQ(partial.minSize.height, 500);
    // A number where the size object should be leaves both sizes at their defaults.
    const JsCefWindowInfo number = JsCefWindowInfo::fromJson(QStringLiteral(R"({"fixSize": 5})"));
    EXPECT_EQ(number.fixSize.width, 300);
    EXPECT_EQ(number.fixSize.height, 500);

    // The default record, written out, holds each key, with both sizes as nested objects.
    const QJsonObject json = QJsonDocument::fromJson(JsCefWindowInfo().toJson().toUtf8()).object();
    const QJsonObject size { { "width", 300 }, { "height", 500 } };
    EXPECT_EQ(json,
        (QJsonObject { { "title", "" }, { "allowResize", true }, { "isModal", true }, { "fixSize", size },
            { "minSize", size } }));
}

} // namespace
