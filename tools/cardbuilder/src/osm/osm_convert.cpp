// Kept apart from the road reader: the writers of every format are heavy
// to compile and only fixtures need them.
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include <exception>

#include "nav/cardbuilder/osm_roads.h"

namespace nav::cardbuilder {

bool ConvertOsmFile(const std::string& in, const std::string& out, std::string* error) {
    try {
        osmium::io::Reader reader(in);
        // The header keeps the extract's bounds, along which the sea is closed.
        osmium::io::Writer writer(out, reader.header(), osmium::io::overwrite::allow);
        while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
        writer.close();
        reader.close();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace nav::cardbuilder
