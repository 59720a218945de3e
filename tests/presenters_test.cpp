/*
 * Checks, without opening a window, which presenters are tried and in what order, how their names
 * map to values, and how a window's size becomes a picture rectangle and whole-number scales. The
 * choice is table-driven: each row gives the request, the environment's value and whether there is
 * a GPU, and states the expected result.
 */
#include "desktop/presenters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorbik {
namespace {

using P = Presenter;

struct ChoiceCase {
  const char* name;
  Presenter asked;
  const char* env;
  bool gpu;
  std::vector<Presenter> order;
  bool refuseSoftwareGl;
  bool unknownEnv = false;
};

// Each order is the tail of Renderer, X11, Surface that starts at the chosen one, so a failure has
// only later ones to fall back on. Software GL is refused only where the renderer was picked
// automatically because of the GPU.
const ChoiceCase kChoiceCases[] = {
    {"NoGpu", P::Automatic, nullptr, false, {P::X11, P::Surface}, false},
    {"Gpu", P::Automatic, nullptr, true, {P::Renderer, P::X11, P::Surface}, true},
    {"EmptyEnvIsNone", P::Automatic, "", true, {P::Renderer, P::X11, P::Surface}, true},
    {"EnvSurface", P::Automatic, "surface", true, {P::Surface}, false},
    {"EnvX11", P::Automatic, "x11", true, {P::X11, P::Surface}, false},
    // Asked for, the renderer is kept on a software rasteriser too.
    {"EnvRendererWithoutGpu",
     P::Automatic,
     "renderer",
     false,
     {P::Renderer, P::X11, P::Surface},
     false},
    {"EnvUnknown", P::Automatic, "vulkan", false, {P::X11, P::Surface}, false, true},
    {"EnvIsCaseSensitive", P::Automatic, "X11", false, {P::X11, P::Surface}, false, true},
    // The program's own choice (a test's) wins over the environment.
    {"AskedWinsOverEnv", P::Surface, "renderer", true, {P::Surface}, false},
    {"AskedRenderer", P::Renderer, nullptr, false, {P::Renderer, P::X11, P::Surface}, false},
    {"AskedX11", P::X11, "surface", false, {P::X11, P::Surface}, false},
};

class PresenterChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PresenterChoiceTest, TriesInOrderWithTheSurfaceLast) {
  const ChoiceCase& c = GetParam();
  const PresenterChoice choice = ChoosePresenters(c.asked, c.env, c.gpu);
  EXPECT_EQ(choice.order, c.order);
  EXPECT_EQ(choice.refuseSoftwareGl, c.refuseSoftwareGl);
  EXPECT_EQ(choice.unknownEnv, c.unknownEnv);
}

INSTANTIATE_TEST_SUITE_P(Choice, PresenterChoiceTest, testing::ValuesIn(kChoiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters and digits.
                           return std::string(info.param.name);
                         });

TEST(PresenterNameTest, NamesGoBothWays) {
  for (const Presenter p : {P::Renderer, P::X11, P::Surface}) {
    EXPECT_EQ(PresenterNamed(PresenterName(p)), p);
  }
  EXPECT_EQ(PresenterNamed("automatic"), P::Automatic);
}

// Every path scales by one plan: whole pixels up to the multiple at least the picture's size.
TEST(ScalePlanTest, WholePixelsUpToTheNextMultipleOfTheCanvas) {
  struct Case {
    int width, height;
    PixelRect picture;
    int scaleX, scaleY;
  };
  // The canvas is 640 by 350 and the picture is 4:3. In 1920 by 1080 the picture is 1440 wide,
  // which leaves 240 on each side; 1440 / 640 is 2.25 and rounds up to 3, 1080 / 350 is about 3.09
  // and rounds up to 4.
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}, 2, 3},     {640, 480, {0, 0, 640, 480}, 1, 2},
      {1920, 1080, {240, 0, 1440, 1080}, 3, 4}, {321, 241, {0, 0, 321, 240}, 1, 1},
      {800, 1000, {0, 200, 800, 600}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const ScalePlan plan = PlanScaling(c.width, c.height);
    EXPECT_EQ(plan.picture, c.picture);
    EXPECT_EQ(plan.scaleX, c.scaleX);
    EXPECT_EQ(plan.scaleY, c.scaleY);
    EXPECT_EQ(Scaler(c.width, c.height, WindowPalette{}).Picture(), plan.picture);
  }
}

}  // namespace
}  // namespace zorbik
