// Writes the application icon, the status glyph drawn at each size of the hicolor theme:
//   icongen <directory>
// makes <directory>/<N>x<N>/apps/lumaro.png for every size the desktop asks icon themes for.

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "backend/gtk/CairoCanvas.hpp"
#include "glyph/VeskGlyph.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <directory>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const auto directory = root / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const auto file = directory / "lumaro.png";
        const Corvanta::CairoSurface image =
            Corvanta::renderPicture(Corvanta::VeskGlyph::picture(), size);
        if (error ||
            cairo_surface_write_to_png(image.get(), file.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "icongen: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
