// The one translation unit that compiles the stb implementations the engine
// uses (font rasterising, PNG writing).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
