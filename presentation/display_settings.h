// What start-up sets on the display beyond Engine::Device: the screen mode and
// the main camera's vertical field of view. The window and the scene camera
// take them from here.
#pragma once

struct DisplaySettings {
  bool exclusiveFullScreen = false;
  float mainCameraFieldOfView = 60.0f;  // degrees; the authored value until start-up changes it

  static DisplaySettings& Get();
  static void Reset() { Get() = DisplaySettings{}; }
};
