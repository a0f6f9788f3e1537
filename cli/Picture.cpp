/*
 * Turns an open block-diagram database into its records and an SVG text, reporting unreadable
 * records as InputError.
 */
#include "Picture.h"

#include "Commands.h"
#include "render/SvgRenderer.h"

namespace bfcli {

Picture DrawPicture(CzoODB& diagram, const std::string& shown, CzoODB* model,
                    const std::string& title) {
  Picture picture;
  try {
    picture.records = bfrender::ReadDiagramRecords(diagram);
  } catch (const bfrender::RecordError& e) {
    throw InputError(shown + ": " + e.what());
  }
  // Stays empty without a model; Render is still called, just with no item models to choose icons
  // from.
  std::map<std::string, std::string> models;
  if (model) models = bfrender::ReadItemModels(*model, picture.records);
  bfrender::RenderOptions options;
  options.title = title;
  picture.svg = bfrender::SvgRenderer(options).Render(picture.records, models);
  return picture;
}

}  // namespace bfcli
