#!/usr/bin/perl
# Makes the workbooks of the office-output tests: LibreOffice saves the CSV
# files and the flat OpenDocument sheets of this folder, and a generated CSV
# of some thousand rows, as "MS Excel 97" workbooks into OUTDIR.
#
#   perl make_office_workbooks.pl OUTDIR
#
# LibreOffice gets a profile folder of its own, so other runs may go on at
# the same time; it starts twice (CSV files need their import options).
use strict;
use warnings;
use utf8;
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Spec;
use File::Temp qw(tempdir);

my $out = shift or die "usage: $0 OUTDIR\n";
my $here = File::Spec->rel2abs(dirname(__FILE__));
make_path($out);
$out = File::Spec->rel2abs($out);
my $work = tempdir('gelmira-office-XXXXXX', TMPDIR => 1, CLEANUP => 1);

# many.csv: enough distinct texts for the shared string table to go on in
# CONTINUE records, and rows of numbers that are stored as one MULRK record.
open(my $csv, '>:encoding(UTF-8)', "$work/many.csv") or die "$work/many.csv: $!";
for my $r (0 .. 2999) {
    print $csv join(',', "row $r é", $r, $r * 0.5, "Ωμέγα $r", $r - 1500, $r / 4), "\n";
}
close($csv) or die "$work/many.csv: $!";
copy("$here/cells.csv", "$work/cells.csv") or die "cells.csv: $!";
copy("$here/sheets.fods", "$work/sheets.fods") or die "sheets.fods: $!";

# convert([OPTION ...], FILE ...): one start of LibreOffice for every file.
sub convert {
    my @options = grep { /^-/ } @_;
    my @files = grep { !/^-/ } @_;
    my @command = ('soffice', "-env:UserInstallation=file://$work/profile", '--headless',
                   @options, '--convert-to', 'xls:MS Excel 97', '--outdir', $out, @files);
    system(@command) == 0 or die "soffice failed: @command\n";
}
# Comma-separated, quoted with ", UTF-8, from line 1; quoted fields stay text.
convert('--infilter=CSV:44,34,76,1,,0,true', "$work/cells.csv", "$work/many.csv");
convert("$work/sheets.fods");

for my $name (qw(cells many sheets)) {
    -s "$out/$name.xls" or die "LibreOffice did not write $out/$name.xls\n";
}
