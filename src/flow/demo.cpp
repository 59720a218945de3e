#include "flow/demo.h"

namespace zorbik {

// The scripted demonstration comes last; until then R just shows the title again.
void Demonstration(Game&) {}

}  // namespace zorbik
