#include "desktop/presenters.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace zorbik {
namespace {

struct PresenterEntry {
  Presenter kind;
  const char* name;
  std::unique_ptr<WindowPresenter> (*make)(SDL_Window*, const PresenterSettings&);
};

// In the automatic order of preference.
constexpr PresenterEntry kPresenters[] = {
    {Presenter::Renderer, "renderer", MakeRendererPresenter},
    {Presenter::X11, "x11", MakeX11Presenter},
    {Presenter::Surface, "surface", MakeSurfacePresenter},
};

}  // namespace

Presenter PresenterNamed(std::string_view name) {
  for (const PresenterEntry& e : kPresenters) {
    if (name == e.name) return e.kind;
  }
  return Presenter::Automatic;
}

const char* PresenterName(Presenter p) {
  for (const PresenterEntry& e : kPresenters) {
    if (p == e.kind) return e.name;
  }
  return "automatic";
}

PresenterChoice ChoosePresenters(Presenter asked, const char* env, bool gpu) {
  PresenterChoice choice;
  if (asked == Presenter::Automatic && env != nullptr && *env != '\0') {
    asked = PresenterNamed(env);
    choice.unknownEnv = asked == Presenter::Automatic;
  }
  if (asked == Presenter::Automatic) {
    // A GPU scales for next to nothing; without one our scaler does it.
    if (gpu) choice.order.push_back(Presenter::Renderer);
    choice.refuseSoftwareGl = gpu;
    choice.order.push_back(Presenter::X11);
  } else if (asked != Presenter::Surface) {
    // Asked for, a renderer is taken even on the CPU; where it or X11 cannot be, our scaler
    // stands in, through X11 where it can.
    choice.order.push_back(asked);
    if (asked == Presenter::Renderer) choice.order.push_back(Presenter::X11);
  }
  choice.order.push_back(Presenter::Surface);
  return choice;
}

std::unique_ptr<WindowPresenter> MakePresenter(Presenter kind, SDL_Window* window,
                                               const PresenterSettings& settings) {
  const auto* entry = std::find_if(std::begin(kPresenters), std::end(kPresenters),
                                   [&](const PresenterEntry& e) { return e.kind == kind; });
  if (entry == std::end(kPresenters) || window == nullptr) return nullptr;
  return entry->make(window, settings);
}

bool GpuPresent() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

}  // namespace zorbik
