// The second built-in scene (SIMCAM_BUILTIN_SCENE=objects): a red, a green and
// a blue box standing on a floor at three depths in front of a wall, made as
// a rectified left/right pair, so that a grab with disparity has depth to
// measure without any file.  The third (SIMCAM_BUILTIN_SCENE=moving) is the
// same room with the red box going round a loop on the floor, one pair per
// step, so that consecutive frames differ.
#ifndef SIMCAM_OBJECTS_SCENE_H
#define SIMCAM_OBJECTS_SCENE_H

#include <array>

#include "simcam/ppm.h"

namespace simcam {

// The pair is made at 640 x 480 and scaled to the frame like any
// SIMCAM_SCENE pair, so every disparity below halves at 320 columns.  At 640
// columns the camera's focal length is 320 px and its baseline 0.12 m: a
// surface z metres away lies 38.4 / z pixels further left in the right view.
inline constexpr int kObjectsWidth = 640;
inline constexpr int kObjectsHeight = 480;
inline constexpr double kObjectsFocalBaseline = 38.4;  // focal length (px at 640) x baseline (m)
// The row the optical axis crosses with the stereo stand-in's own principal
// point (0.5125 of the height, less half a pixel).
inline constexpr double kObjectsAxisRow = 245.5;
// The floor lies this far below the optical axis, parallel to it: at row r
// below the axis it is 0.6 * 320 / (r - 245.5) metres away, and its disparity
// there is 0.2 * (r - 245.5) px.
inline constexpr double kObjectsFloorDrop = 0.6;
// The wall faces the camera 4.8 m away (8 px at 640); the floor meets it at
// row 285.5.
inline constexpr double kObjectsWallDisparity = 8.0;

// A box's face, seen straight on: columns [left, right) and rows [top,
// bottom) of the left view, at one disparity; its colour is one channel at a
// textured brightness, the other two 0.  Each box's bottom edge is where the
// floor reaches its depth, so it stands on the floor.
struct SceneBox {
  const char* name;
  int channel;  // 0 red, 1 green, 2 blue
  int left, right, top, bottom;
  double disparity;  // px at 640 columns
  // Where the face's texture starts: 0 for a box that stands still (its
  // texture as it always was), its top-left corner for one that moves, so
  // that its pattern moves with it.
  int textureLeft = 0, textureTop = 0;
};

// Farthest first.  The green box hides the left part of the blue one.
inline constexpr std::array<SceneBox, 3> kSceneBoxes = {{
    {"blue", 2, 380, 560, 150, 306, 12.0},  // 3.2 m away, 1.8 m wide, 1.56 m tall
    {"green", 1, 300, 420, 215, 346, 20.0},  // 1.92 m away, 0.72 m wide, 0.79 m tall
    {"red", 0, 90, 190, 285, 406, 32.0},     // 1.2 m away, 0.375 m wide, 0.45 m tall
}};

struct RgbPair {
  RgbImage left;
  RgbImage right;
};

// The pair; the same bytes on every call.
RgbPair objectsScene();

// The moving scene's steps: in phase k the red box, a cube 0.36 m wide,
// stands with its face's left edge at column `left` of the 640 x 480 left
// view and at `disparity` (px at 640 columns, even, so that both are whole
// pixels at 320 columns too; each phase its own column and disparity).  Its
// face is 3 x disparity pixels a side and its bottom edge is where the
// floor reaches its depth (row 246 + 5 x disparity), as for the other
// boxes.  It is always nearer than the green and blue box, which stand as in
// the objects scene; the objects scene's own red box is not there.  Going
// round a loop: from the far left nearer and to the right, then back.
struct MovingPhase {
  int left;
  int disparity;
};
inline constexpr std::array<MovingPhase, 8> kMovingPhases = {{
    {40, 24},   // 1.6 m away
    {140, 30},  // 1.28 m
    {260, 36},  // 1.07 m
    {380, 42},  // 0.91 m
    {480, 46},  // 0.83 m
    {300, 40},  // 0.96 m
    {190, 34},  // 1.13 m
    {90, 28},   // 1.37 m
}};

// The red box of phase `phase` (0 to kMovingPhases.size() - 1).
SceneBox movingBox(size_t phase);

// The pair of phase `phase`; the same bytes on every call.
RgbPair movingScene(size_t phase);

}  // namespace simcam

#endif
