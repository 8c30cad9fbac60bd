/*
 * Holds the GDAL helpers the component shares: drivers registered once per process, shapefiles
 * opened read-only as vectors with the shapefile driver alone, and QuietGdal, which installs a
 * counting error handler on the calling thread for its lifetime.
 */
#include "GdalSupport.h"

#include <cpl_error.h>

#include <QFile>

#include <mutex>
#include <vector>

namespace gis
{

void registerDrivers()
{
    static std::once_flag once;
    std::call_once( once, [] { GDALAllRegister(); } );
}

GdalDatasetPtr openShapefile( const QString &path, const QByteArrayList &options )
{
    registerDrivers();
    const QByteArray p = QFile::encodeName( path );
    // GDAL takes both the driver list and the option list as null-terminated arrays.
    static const char *const shapefileOnly[] = { "ESRI Shapefile", nullptr };
    std::vector<const char *> optionList;
    for ( const QByteArray &option : options )
        optionList.push_back( option.constData() );
    optionList.push_back( nullptr );
    return GdalDatasetPtr( static_cast<GDALDataset *>(
        GDALOpenEx( p.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, shapefileOnly, optionList.data(), nullptr ) ) );
}

QuietGdal::QuietGdal()
{
    CPLPushErrorHandlerEx( count, this );
    CPLErrorReset();
}

QuietGdal::~QuietGdal()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL QuietGdal::count( CPLErr type, CPLErrorNum, const char * )
{
    // The handler finds its guard through the user data pushed with it; failures and fatal errors
    // are counted, warnings are not.
    auto *self = static_cast<QuietGdal *>( CPLGetErrorHandlerUserData() );
    if ( self && type >= CE_Failure )
        ++self->mFailures;
}

} // namespace gis
