#pragma once

#include <gdal_priv.h>
#include <ogr_feature.h>

#include <QByteArrayList>
#include <QString>

#include <memory>

/**
 * What every reader and writer of the component needs of GDAL: handles
 * that close themselves, the drivers registered once, and a guard that
 * keeps GDAL's messages off the console.
 */
namespace gis
{

struct GdalDatasetCloser
{
    void operator()( GDALDataset *ds ) const
    {
        if ( ds )
            GDALClose( ds );
    }
};
using GdalDatasetPtr = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

struct FeatureDeleter
{
    void operator()( OGRFeature *f ) const { OGRFeature::DestroyFeature( f ); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, FeatureDeleter>;

//! Registers GDAL's drivers, once.
void registerDrivers();

/**
 * Opens \a path with the shapefile driver only: a file of another format
 * named .shp (a virtual data source, say, that leads elsewhere) is not
 * opened at all. \a options are the driver's open options ("ENCODING=...").
 */
GdalDatasetPtr openShapefile( const QString &path, const QByteArrayList &options = {} );

/**
 * Silences GDAL's console output on the calling thread for the lifetime of
 * the guard and counts the failures GDAL reports meanwhile; the last
 * message stays available through CPLGetLastErrorMsg().
 */
class QuietGdal
{
  public:
    QuietGdal();
    ~QuietGdal();
    QuietGdal( const QuietGdal & ) = delete;
    QuietGdal &operator=( const QuietGdal & ) = delete;

    qint64 failures() const { return mFailures; }

  private:
    static void CPL_STDCALL count( CPLErr type, CPLErrorNum, const char * );
    qint64 mFailures = 0;
};

} // namespace gis
