// Build-time generator of the resources compiled into the program:
//   ApplicationData.bin  the initial key/value database, its ten store tables empty
//   icon.png             the application icon
// Usage: prismal_make_resources <output folder>
#include <png.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char* const storeTables[] = {
    "BackgroundLayerCustomPapers", "BackgroundLayerCustomPapers_Data",
    "UserInsideEdges", "UserInsideEdges_Data",
    "UserOutsideEdges", "UserOutsideEdges_Data",
    "UserTextureEdges", "UserTextureEdges_Data",
    "UserScratchImages", "UserScratchImages_Data",
};

// The old file is removed first because CREATE TABLE would fail on tables left by an earlier run.
// The tables are created in one transaction.
bool makeDatabase (const std::string& path)
{
    std::remove (path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2 (path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        std::fprintf (stderr, "cannot create %s: %s\n", path.c_str(), sqlite3_errmsg (db));
        // SQLite usually hands out a handle even when opening fails; it carries the error message
        // and must still be closed.
        sqlite3_close (db);
        return false;
    }
    std::string sql = "PRAGMA journal_mode=DELETE; BEGIN;";
    for (const char* t : storeTables)
        sql += std::string ("CREATE TABLE \"") + t + "\" (key TEXT PRIMARY KEY, value BLOB);";
    sql += "COMMIT;";
    char* message = nullptr;
    const bool ok = sqlite3_exec (db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (! ok)
        std::fprintf (stderr, "cannot fill %s: %s\n", path.c_str(), message != nullptr ? message : "?");
    sqlite3_free (message);
    // The close comes first in the condition, so the handle is given back even when filling
    // failed.
    return sqlite3_close (db) == SQLITE_OK && ok;
}

// A prism on a dark rounded square, drawn with 4x4 supersampling at 1024 x
// 1024, the size alerts show it at on dense screens; laid out on a 256 grid.
bool makeIcon (const std::string& path)
{
    const int size = 1024, ss = 4;
    const double unit = size / 256.0;
    std::vector<unsigned char> rgba ((size_t) size * size * 4);
    const double ax = 128, ay = 40, bx = 40, by = 200, cx = 216, cy = 200;
    // Each side value tells on which side of an edge the point lies. Three equal signs mean
    // inside, whichever way round the corners are listed.
    auto inTriangle = [&] (double x, double y) {
        auto side = [] (double x1, double y1, double x2, double y2, double x, double y) { return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1); };
        const double d1 = side (ax, ay, bx, by, x, y), d2 = side (bx, by, cx, cy, x, y), d3 = side (cx, cy, ax, ay, x, y);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx)
                {
                    // Samples sit at the centres of a 4 by 4 subgrid, 0.125, 0.375, 0.625 and
                    // 0.875 into the pixel. Dividing by unit, which is 4, takes them to the 256
                    // grid.
                    const double px = (x + (sx + 0.5) / ss) / unit, py = (y + (sy + 0.5) / ss) / unit;
                    // The distance is measured from an inner square reaching 100 either side of
                    // 128. With the radius of 24 the shape spans 4 to 252, and its corners are
                    // rounded.
                    const double qx = std::fmax (std::fabs (px - 128) - 100, 0), qy = std::fmax (std::fabs (py - 128) - 100, 0);
                    if (std::sqrt (qx * qx + qy * qy) > 24)
                        continue;
                    a += 1;
                    if (inTriangle (px, py))
                    {
                        // t runs from 0 at the left corner, x = 40, to 1 at the right corner, x =
                        // 216. Halfway the colour is 157.5, 220, 167.5.
                        const double t = (px - 40) / 176.0;
                        r += 255 * (1 - t) + 60 * t;
                        g += 120 + 100 * std::sin (t * 3.14159);
                        b += 80 * (1 - t) + 255 * t;
                    }
                    else
                    {
                        r += 28; g += 30; b += 38;
                    }
                }
            unsigned char* p = &rgba[((size_t) y * size + x) * 4];
            // Colours are averaged over the covered samples alone, because PNG colour is not
            // premultiplied; dividing by all 16 would darken the rim. Coverage goes into alpha: 8
            // samples of 16 give 128.
            p[0] = (unsigned char) (a > 0 ? r / a + 0.5 : 0);
            p[1] = (unsigned char) (a > 0 ? g / a + 0.5 : 0);
            p[2] = (unsigned char) (a > 0 ? b / a + 0.5 : 0);
            p[3] = (unsigned char) (a * 255 / (ss * ss) + 0.5);
        }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    if (! png_image_write_to_file (&image, path.c_str(), 0, rgba.data(), 0, nullptr))
    {
        std::fprintf (stderr, "cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The icon is not written when the database fails. The exit code is 1 for a failed output and
    // 2 for wrong arguments.
    return makeDatabase (folder + "/ApplicationData.bin") && makeIcon (folder + "/icon.png") ? 0 : 1;
}
