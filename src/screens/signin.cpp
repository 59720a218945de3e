#include "screens/signin.h"

namespace zorbik {

// Until the sign-in form exists, a game starts with the defaults: "PLAYER", speed 10, sound on,
// game type 1.
void SignInScreen(Game&) {}

}  // namespace zorbik
