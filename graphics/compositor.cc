/*
 * Merges the dirty rectangles of objects and their layers into one back-surface area, clearing
 * each as it is read, then redraws that area from the objects in span order.
 */
#include "graphics/compositor.h"

bool ComposeFrame(std::span<CSceneObject> objects, CSurface& back, bool maskTransitionActive) {
  // Dirty marks are left set, so changes made meanwhile are composed by the first call after the
  // transition.
  if (maskTransitionActive) return true;

  CRect changed;
  for (CSceneObject& object : objects) {
    CRect r = object.dirty;
    for (int i = 0; i < CSceneObject::kLayerCount; ++i) {
      CSurface& layer = object.Layer(i);
      if (layer.IsCreated() && !layer.dirty.IsEmpty()) {
        CRect d = layer.dirty;
        // From layer to object coordinates; the object's own position is added once, below.
        d.Offset(layer.x, layer.y);
        r.Union(d);
      }
      layer.dirty.SetEmpty();
    }
    if (!r.IsEmpty()) {
      r.Offset(object.x, object.y);
      changed.Union(r);
    }
    object.dirty.SetEmpty();
  }
  changed.Intersect(back.FullRect());
  if (changed.IsEmpty()) return false;

  // The background picture is drawn opaque; its second layer blends over it,
  // which is what makes a background cross-fade.
  if (!objects.empty()) {
    objects[0].Layer(0).SetUseAlpha(false);
    objects[0].Layer(1).SetUseAlpha(true);
  }
  for (const CSceneObject& object : objects) object.DrawInto(back, &changed);
  back.dirty = changed;
  return true;
}
