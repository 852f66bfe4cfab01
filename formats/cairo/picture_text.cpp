// The quicklook's text, drawn by cairo into a coverage mask that the picture colours itself. A
// module built without cairo draws none.
#include "gdal_module.h"

#ifdef TALVANE_CAIRO
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>
#endif

namespace talvane::gdal {

#ifdef TALVANE_CAIRO

namespace {

// Drops the holder's reference to a surface. A context drawing on it holds a reference of its own,
// so the two may be released in either order.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Measuring and drawing both take their context from here, so the extents found on the probe hold
// for the text as drawn. cairo_create returns no null on failure: the error stays in the context,
// where draw_text checks it.
Context text_context(cairo_surface_t* surface, double size_px)
{
    Context context(cairo_create(surface));
    cairo_select_font_face(context.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(context.get(), size_px);
    return context;
}

}  // namespace

std::optional<TextImage> Formats::draw_text(const std::string& text, double size_px) const
{
    // Measured on a surface of one pixel, then drawn on one of the text's size.
    const Surface probe(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    const Context measuring = text_context(probe.get(), size_px);
    cairo_font_extents_t font{};
    cairo_font_extents(measuring.get(), &font);
    cairo_text_extents_t extents{};
    cairo_text_extents(measuring.get(), text.c_str(), &extents);
    // A cairo context keeps its first error, so this one check covers the surface, the font and
    // both measurements.
    if (cairo_status(measuring.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    TextImage image;
    // A last glyph may reach past its advance: an advance of 40.2 with ink ending at 41.5 gives 42
    // columns. The height comes from the font, so texts of one size share it.
    image.width = static_cast<int>(std::ceil(std::max(extents.x_advance, extents.x_bearing + extents.width)));
    image.height = static_cast<int>(std::ceil(font.ascent + font.descent));
    // An empty text has no advance and ends here.
    if (image.width < 1 || image.height < 1)
        return std::nullopt;
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height));
    const Context drawing = text_context(surface.get(), size_px);
    cairo_move_to(drawing.get(), 0.0, font.ascent);
    cairo_show_text(drawing.get(), text.c_str());
    cairo_surface_flush(surface.get());
    if (cairo_status(drawing.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    const unsigned char* const data = cairo_image_surface_get_data(surface.get());
    // Cairo may pad a row beyond the width, so the rows are copied one by one into a mask without
    // gaps.
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    const auto width = static_cast<std::size_t>(image.width);
    image.coverage.resize(width * static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.height); ++i)
        std::memcpy(image.coverage.data() + i * width, data + i * stride, width);
    return image;
}

#else

std::optional<TextImage> Formats::draw_text(const std::string&, double) const
{
    return std::nullopt;
}

#endif

}  // namespace talvane::gdal
