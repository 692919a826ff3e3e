// The junction sign the navigation screen keeps: its own copy of the
// engine's junction view with the sign's texts, and the test whether the
// engine still shows the same junction.
#pragma once

#include "nav/guidance/guide_types.h"

namespace nav {

// Copies the source's kind, exit text and the twelve item texts into the
// info's own texts. Lengths beyond the buffers are cut to them.
void CopySignpostTexts(SignpostInfo* info, const SignpostTexts& source);
// Clears the info, then copies the identity and the texts.
void AssignSignpost(SignpostInfo* info, const SignpostInfo& source);
// The same junction: kind, picture, variant, country and third name equal;
// the texts are not compared.
bool SameJunction(const SignpostInfo& a, const SignpostInfo& b);

}  // namespace nav
