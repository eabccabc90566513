// The dirty-rectangle compositor: the back surface is redrawn only where
// objects changed since the last frame.
#pragma once

#include <span>

#include "graphics/scene_object.h"
#include "graphics/surface.h"

// Collects what changed in the objects (given in id order, object 1 first)
// and redraws that area of the back surface from all of them; false when
// nothing changed. While a mask transition runs nothing is composed and the
// answer is true: the transition writes the back surface itself.
bool ComposeFrame(std::span<CSceneObject> objects, CSurface& back, bool maskTransitionActive);
