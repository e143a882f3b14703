// Lights and shaded primitives: the three intersection routines against tables of rays, the
// lights' intensities and shadows, then whole pictures in offscreen panes (ambient only, a light
// to one side, a shadow of one sphere on another, more primitives than a scene holds) and what
// a new light or primitive writes into a GUI Script.
#include "GS_View/Controls/shading/GS_View_Light.h"
#include "GS_View/Controls/shading/GS_View_Primitive.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/Controls/shading/SceneFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <memory>
#include <string>

namespace {

using gs::test::captureLog;
using gs::test::makeContext;
using gs::test::Pixel;
using gs::test::probe;

class ShadedScene : public gs::test::SceneFixture {
protected:
    std::string paint(const char* paneName, GS_Context& target)
    {
        return captureLog([&] { pane(paneName)->paint(&target, {0, 0, 100, 100}, true, true, false); });
    }
    GS_Context& buffer(const char* paneName) { return *pane(paneName)->getOffscreenContext(); }
    static std::string paneScript(const char* name, const char* at = "0 0 40 40")
    {
        return std::string("CONTROL type='Pane' name='") + name + "' bounds='" + at + "' parent='root'\n" +
               "PROPERTY control='" + name + "' name='useOffscreen' id='0' value='YES'\n";
    }
    static std::string control(const char* type, const char* name, const char* parentName, const char* at, const std::string& settings)
    {
        std::string text = std::string("CONTROL type='") + type + "' name='" + name + "' bounds='" + at + "' parent='" + parentName + "'\n";
        std::size_t from = 0;
        while (from < settings.size()) {
            std::size_t end = settings.find(' ', from);
            if (end == std::string::npos) end = settings.size();
            const std::string pair = settings.substr(from, end - from);
            const std::size_t eq = pair.find('=');
            text += std::string("PROPERTY control='") + name + "' name='" + pair.substr(0, eq) + "' id='0' value='" + pair.substr(eq + 1) + "'\n";
            from = end + 1;
        }
        return text;
    }
};

void expectNear(const GS_Vec3& actual, const GS_Vec3& expected, const std::string& why)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << why;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << why;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << why;
}

// --- intersections -----------------------------------------------------------------------------------

// A table of rays against each body of a 40 × 40 primitive at the origin: view rays and
// others, hits and misses, the normals, hit points and clearances the lights rely on.
TEST_F(ShadedScene, RaysAgainstEachBody)
{
    constexpr GS_Vec3 down{0, 0, -1};
    struct Case {
        const char* why;
        const char* settings;
        GS_Vec3 origin, direction;
        bool hits;
        GS_Vec3 hit, normal;
        float clearance;
    };
    const float dome = 1 / 20.0f;  // the dome's normal at (25, 20): (-5, 0, sqrt(375)) / 20
    const Case cases[] = {
        // Sphere: R = 40 × 0.5 = 20 around (20, 20, 10).
        {"sphere centre", "baseShape=0", {20, 20, 1000}, down, true, {20, 20, 30}, {0, 0, 1}, -20},
        {"sphere near its rim", "baseShape=0", {20, 1, 1000}, down, true, {20, 1, 10 + std::sqrt(39.0f)}, {0, -19 / 20.0f, std::sqrt(39.0f) / 20}, -1},
        {"sphere grazed: the closest point", "baseShape=0", {20, 0, 1000}, down, true, {20, 0, 10}, {0, -1, 0}, 0},
        {"sphere missed: closest point out", "baseShape=0", {2, 2, 1000}, down, false, {2, 2, 10}, {}, std::sqrt(648.0f) - 20},
        {"sphere from the side", "baseShape=0", {-100, 20, 10}, {1, 0, 0}, true, {0, 20, 10}, {-1, 0, 0}, -20},
        // Pillar: R = 40 × 0.4 = 16 around the axis through (20, 20), z 0..10.
        {"flat cap: uniform normal", "baseShape=1 capStyle=2", {25, 28, 1000}, down, true, {25, 28, 10}, {0, 0, 1}, std::sqrt(89.0f) - 16},
        {"domed cap", "baseShape=1 capStyle=0", {25, 20, 1000}, down, true, {25, 20, 10}, {-5 * dome, 0, std::sqrt(375.0f) * dome}, -11},
        {"rippled cap at the axis", "baseShape=1 capStyle=1", {20, 20, 1000}, down, true, {20, 20, 10}, {0, 0, 1}, -16},
        {"view ray beside the pillar", "baseShape=1", {20, 3, 1000}, down, false, {}, {}, 10000},
        {"through the side, level", "baseShape=1", {-100, 20, 5}, {1, 0, 0}, true, {4, 20, 5}, {}, -16},
        {"level above the pillar", "baseShape=1", {-100, 20, 15}, {1, 0, 0}, false, {20, 20, 15}, {}, 0},
        {"down through the top", "baseShape=1", {0, 20, 40}, {0.6f, 0, -0.8f}, true, {22.5f, 20, 10}, {0, 0, 1}, -13.5f},
        // Box: x 0..40, y 4..36, z 0..10; bevel 0.5 gives a bevel 4 wide.
        {"box middle", "baseShape=2 bevel=0.5", {20, 20, 1000}, down, true, {20, 20, 10}, {0, 0, 1}, 0},
        {"box left bevel", "baseShape=2 bevel=0.5", {1, 20, 1000}, down, true, {1, 20, 10}, {-0.75f / std::sqrt(0.625f), 0, 0.25f / std::sqrt(0.625f)}, 0},
        {"box corner: the y rule scales the x rule's z", "baseShape=2 bevel=0.5", {1, 5, 1000}, down, true, {1, 5, 10},
         {-0.75f / 1.0625f, -0.75f / 1.0625f, 0.0625f / 1.0625f}, 0},
        {"box edge itself is outside", "baseShape=2 bevel=0.5", {0, 20, 1000}, down, false, {}, {}, 0},
        {"box top from a slanted ray", "baseShape=2", {20, 0, 50}, {0, 0.6f, -0.8f}, true, {20, 30, 10}, {0, 0, 1}, -100},
        {"box beside the segment", "baseShape=2", {100, 20, 5}, {0, 1, 0}, false, {}, {}, 100},
        {"box around the origin", "baseShape=2", {20, 20, 5}, {1, 0, 0}, true, {20, 20, 5}, {0, 0, 0}, -100},
    };
    for (const Case& c : cases) {
        auto primitive = standalone<GS_View_Primitive>({0, 0, 40, 40}, c.settings);
        primitive->prepare();
        GS_Vec3 normal, hit;
        float clearance = 0;
        EXPECT_EQ(primitive->intersect(c.origin, c.direction, &normal, &hit, &clearance), c.hits) << c.why;
        if (c.hits || c.hit.x != 0 || c.hit.y != 0 || c.hit.z != 0) expectNear(hit, c.hit, c.why);
        if (c.hits && c.normal.z != 0) expectNear(normal, c.normal, std::string(c.why) + " (normal)");
        EXPECT_NEAR(clearance, c.clearance, 1e-3) << c.why;
    }
}

// --- lights ------------------------------------------------------------------------------------------

// Intensity by size with nothing in the way, the signed-square placement, a point at the light
// itself, and hard against soft shadows of an occluder the ray just misses.
TEST_F(ShadedScene, LightIntensities)
{
    auto scene = makeContext(4, 4);
    const GS_Vec3 point{200, 10, 0};
    struct Case {
        const char* size;
        float expected;
    };
    for (const Case& c : {Case{"1", 2}, Case{"10", 2}, Case{"40", 1.625f}, Case{"100", 1.1f}, Case{"1.01", 2}}) {
        auto light = standalone<GS_View_Light>({0, 0, 20, 20}, std::string("brightness=2 size=") + c.size);
        light->prepare();
        GS_Vec3 direction;
        float intensity = -1;
        EXPECT_TRUE(light->illuminate(scene.get(), nullptr, &direction, &intensity, point)) << c.size;
        EXPECT_NEAR(intensity, c.expected, 1e-5) << c.size;
        expectNear(direction, {1, 0, 0}, c.size);
    }
    auto placed = standalone<GS_View_Light>({0, 0, 20, 20}, "x=-10 y=3 z=-2");
    expectNear(placed->position(), {-90, 19, -4}, "signed squares from the centre");
    GS_Vec3 direction;
    float intensity = 0;
    EXPECT_FALSE(placed->illuminate(scene.get(), nullptr, &direction, &intensity, {-90, 19, -4})) << "no direction at the light";
    placed->setProperty("size", 0, "5");
    EXPECT_FALSE(placed->illuminate(scene.get(), nullptr, &direction, &intensity, {-90, 19, -4}));
    EXPECT_TRUE(std::isfinite(direction.x) && std::isfinite(intensity));

    // A sphere of radius 20 around (150, 30.1, 0): the ray along y = 10 passes 0.1 beside it.
    auto occluder = standalone<GS_View_Primitive>({130, 10.1f, 40, 40}, "baseShape=0 extrusion=0");
    scene->addPrimitive(occluder.get());
    auto hard = standalone<GS_View_Light>({0, 0, 20, 20}, "size=1");
    auto soft = standalone<GS_View_Light>({0, 0, 20, 20}, "size=1.01");
    float hardLit = 0, softLit = 0;
    EXPECT_TRUE(hard->illuminate(scene.get(), nullptr, &direction, &hardLit, point));
    EXPECT_TRUE(soft->illuminate(scene.get(), nullptr, &direction, &softLit, point));
    EXPECT_EQ(hardLit, 1) << "the point path sees no hit";
    EXPECT_LT(softLit, 0.7f) << "the soft path sees the near miss";
    EXPECT_TRUE(soft->illuminateArea(scene.get(), nullptr, &direction, &softLit, point));
    EXPECT_FALSE(hard->illuminate(scene.get(), nullptr, &direction, &hardLit, {200, 30.1f, 0})) << "behind the sphere";
    EXPECT_TRUE(hard->illuminate(scene.get(), occluder.get(), &direction, &hardLit, {200, 30.1f, 0})) << "never its own shadow";
}

// --- pictures ----------------------------------------------------------------------------------------

// A sphere without lights is ambient only; a light added after it (to the left) still lights it,
// brighter on the left; the pane registers both, once per paint.
TEST_F(ShadedScene, SphereInAmbientAndSideLight)
{
    load(paneScript("Dark") + control("ViewPrimitive", "Ball", "Dark", "0 0 40 40", "baseShape=0"));
    auto target = makeContext(100, 100);
    std::string log = paint("Dark", *target);
    EXPECT_NE(log.find("Dark adds Primitive Ball"), std::string::npos) << log;
    for (auto [x, y] : {std::pair{20, 20}, std::pair{20, 1}}) EXPECT_EQ(probe(buffer("Dark"), x, y), (Pixel{26, 26, 26, 255})) << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, std::pair{39, 39}}) EXPECT_EQ(probe(buffer("Dark"), x, y), (Pixel{0, 0, 0, 0})) << x << "," << y;

    load(paneScript("Lit", "50 0 40 40") + control("ViewPrimitive", "Ball2", "Lit", "0 0 40 40", "baseShape=0") +
         control("ViewLight", "Lamp", "Lit", "0 0 40 40", "x=-10 z=5"));
    log = paint("Lit", *target);
    EXPECT_NE(log.find("Lit adds Light Lamp"), std::string::npos) << log;
    for (int dx = 4; dx <= 16; dx += 4) {
        const Pixel left = probe(buffer("Lit"), 20 - dx, 20), right = probe(buffer("Lit"), 20 + dx, 20);
        EXPECT_GT(left[0], right[0]) << dx;
        EXPECT_EQ(left[3], 255);
    }
}

// A small sphere between an overhead light and a larger one below shades it.
TEST_F(ShadedScene, OneSphereShadowsAnother)
{
    load(paneScript("Both") + control("ViewPrimitive", "High", "Both", "10 10 20 20", "baseShape=0 extrusion=60") +
         control("ViewPrimitive", "Low", "Both", "0 0 40 40", "baseShape=0 extrusion=0") +
         control("ViewLight", "Sun", "Both", "0 0 40 40", "z=10") + paneScript("Alone", "50 0 40 40") +
         control("ViewPrimitive", "LowAlone", "Alone", "0 0 40 40", "baseShape=0 extrusion=0") +
         control("ViewLight", "SunAlone", "Alone", "0 0 40 40", "z=10"));
    auto target = makeContext(100, 100);
    paint("Both", *target);
    paint("Alone", *target);
    const Pixel shadowed = probe(buffer("Both"), 20, 20), open = probe(buffer("Alone"), 20, 20);
    EXPECT_LT(shadowed[0], open[0]);
    EXPECT_EQ(shadowed, (Pixel{26, 26, 26, 255})) << "ambient only in the hard shadow";
}

// More primitives than a scene holds, and one below a sub-pane without buffer, draw (prepared on
// demand) without touching colours they never resolved; a context without pixels is logged.
TEST_F(ShadedScene, PrimitivesOutsideAScene)
{
    std::string script = paneScript("Crowd");
    for (int i = 0; i < 257; ++i)
        script += control("ViewPrimitive", ("Pr" + std::to_string(i)).c_str(), "Crowd", "0 0 40 40", i == 256 ? "baseShape=0 ambient=1" : "baseShape=0");
    script += "CONTROL type='Pane' name='Inner' bounds='0 0 40 40' parent='Crowd'\n" +
              control("ViewPrimitive", "Deep", "Inner", "0 0 40 40", "baseShape=2 ambient=0.5");
    load(script);
    auto target = makeContext(100, 100);
    paint("Crowd", *target);
    EXPECT_EQ(buffer("Crowd").getNumPrimitives(), 256);
    // After its last primitive the pane's buffer goes down and the sub-pane paints over it.
    EXPECT_EQ(probe(*target, 20, 20), (Pixel{128, 128, 128, 255})) << "the box inside the plain sub-pane drew last";
    EXPECT_EQ(probe(*target, 20, 1), (Pixel{255, 255, 255, 255})) << "the 257th sphere drew";

    auto primitive = standalone<GS_View_Primitive>({0, 0, 40, 40});
    GS_CG_Context view(nullptr, nullptr, nullptr);
    EXPECT_NE(captureLog([&] { primitive->draw(&view); }).find("but not offscreen..."), std::string::npos);
}

// A new primitive writes every setting whose new value differs from the table's default; a new
// light writes none; both let presses through and answer their own menu commands.
TEST_F(ShadedScene, ScriptRecordsAndPresses)
{
    auto primitive = standalone<GS_View_Primitive>({0, 0, 40, 40});
    const std::string text = gs::test::writtenProperties(primitive.get());
    const char* expected[] = {"specular' id='0' value='5.00'", "specDepth' id='0' value='0.30'", "ambient' id='0' value='0.10'",
                              "diffuse' id='0' value='0.60'", "reflection' id='0' value='0.10'", "baseShape' id='0' value='1'",
                              "capStyle' id='0' value='2'", "radius' id='0' value='0.50'", "bevel' id='0' value='0.00'",
                              "parent bounds' id='0' value='NO'", "anisotropy_density' id='0' value='0.01'",
                              "anisotropy_height' id='0' value='2.00'"};
    EXPECT_EQ(propertyRecords(text), std::size(expected)) << text;
    for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e << " in " << text;
    auto light = standalone<GS_View_Light>({0, 0, 40, 40});
    EXPECT_EQ(gs::test::writtenProperties(light.get()).find("PROPERTY"), std::string::npos);
    EXPECT_NE(light->getObjectFlags() & GS_ViewControl::kLightBit, 0u);
    EXPECT_NE(primitive->getObjectFlags() & GS_ViewControl::kPrimitiveBit, 0u);

    vec2 where{5, 5};
    EXPECT_FALSE(primitive->mouseDown(&where, 0));
    GS_MenuItem item;
    item.id = GS_ViewControl::ownCommand(3);
    EXPECT_TRUE(primitive->handleMenuCommand(nullptr, kEditMenuValue, 1, &item));
    EXPECT_TRUE(light->handleMenuCommand(nullptr, kEditMenuValue, 1, &item));
    item.id = GS_MenuItemId::of(50, GS_ViewControl::kOwnCommand);
    EXPECT_TRUE(light->handleMenuCommand(nullptr, 0, 1, &item));
}

// The analytic sphere: covered pixels lit from the light's direction, the rim partly covered.
TEST_F(ShadedScene, AnalyticSphere)
{
    auto primitive = standalone<GS_View_Primitive>({0, 0, 40, 40});
    auto light = standalone<GS_View_Light>({0, 0, 40, 40}, "x=-3 z=3");
    auto context = makeContext(40, 40);
    context->addLight(light.get());
    const std::string log = captureLog([&] { primitive->renderSphere(context.get(), {20, 20}, 10); });
    EXPECT_NE(log.find("light 0 "), std::string::npos) << log;
    EXPECT_EQ(probe(*context, 20, 20)[3], 255);
    EXPECT_EQ(probe(*context, 35, 20), (Pixel{0, 0, 0, 0}));
    const Pixel rim = probe(*context, 30, 20);
    EXPECT_GT(rim[3], 0);
    EXPECT_LT(rim[3], 255);
}

}  // namespace
